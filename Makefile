# Short cuts over the CMake presets. Each target first installs the packages that are missing.

PRESET ?= release
JOB ?= examples/aspirin
BUILD := $(if $(filter release,$(PRESET)),build,build-$(PRESET))
CORES := $(shell nproc)

.PHONY: all packages run test bench format clean

all: packages
	cmake --preset $(PRESET) $(CMAKE_OPTIONS)
	cmake --build --preset $(PRESET)

packages:
	@sh cmake/install_packages.sh

# Runs a copy of the job, so that its results stay out of the source tree.
run: COPY = $(BUILD)/run/$(notdir $(abspath $(JOB)))
run: packages
	cmake --preset $(PRESET) $(CMAKE_OPTIONS)
	cmake --build --preset $(PRESET) --target zqmin
	rm -rf "$(COPY)"
	mkdir -p "$(COPY)"
	cp "$(JOB)/input" "$(COPY)/"
	$(BUILD)/bin/zqmin "$(COPY)"

test: all
	ctest --preset $(PRESET) -j $(CORES)

# ONLY=<regular expression> picks cases. Those on the validation suite need ZQ_VALIDATION_DIR, as a full path.
bench: packages
	cmake --preset release $(CMAKE_OPTIONS)
	cmake --build --preset release --target zq_benchmarks
	build/benchmarks/zq_benchmarks --benchmark_filter='$(or $(ONLY),.)' \
	    --benchmark_repetitions=3 --benchmark_report_aggregates_only | grep -vE '_(mean|stddev|cv) '

format: packages
	git ls-files '*.cpp' '*.hpp' '*.c' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-*
