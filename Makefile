# Short cuts over the CMake presets. Each target first installs the packages that are missing.

PRESET ?= release
CORES := $(shell nproc)

.PHONY: all packages test format clean

all: packages
	cmake --preset $(PRESET) $(CMAKE_OPTIONS)
	cmake --build --preset $(PRESET)

packages:
	@sh cmake/install_packages.sh

test: all
	ctest --preset $(PRESET) -j $(CORES)

format: packages
	git ls-files '*.cpp' '*.hpp' '*.c' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-*
