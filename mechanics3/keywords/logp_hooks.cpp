/*
 * Routes the logP hooks to a replaceable table of library functions and keeps the loaded and
 * chosen models in one shared record. The hooks that touch that record go through withModels,
 * which holds a mutex while the record's methods load, select or save and turn the outcome into a
 * status. Until useLogPLibrary installs a library, a table of do-nothing functions is in force,
 * and each way of choosing a model ends in a status other than Ok. runExtClogP uses none of this
 * state and writes fixed numbers.
 */
#include "mechanics3/keywords/logp_hooks.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/keywords.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>

using namespace zq;

namespace zq {
namespace {

constexpr Status noModelInProgress{2}, libraryErrors{3}, noModel{4};

// Each entry can be called, so the methods below never test the table for null. Its null handles
// make select() answer noModel.
constexpr LogPLibrary absentLibrary{
    .load = [](const char*) -> void* { return nullptr; },
    .modelInProgress = []() -> void* { return nullptr; },
    .release = [](void*) {},
    .save = [](void*, const char*) {},
    .errors = [] { return std::vector<std::string>(); },
};

void listErrors(const std::vector<std::string>& errors)
{
    for (const std::string& error : errors)
        ZQ_printf("   > %s\n", error.c_str());
}

struct LogPModels {
    const LogPLibrary* library = &absentLibrary;
    // Not owned: it equals the default handle, the local one or the library's model in progress,
    // and is never released through this member.
    void* currentITModel = nullptr;
    void* defaultITModel = nullptr;
    void* localITModel = nullptr; ///< from the user's database, or a path
    int logPmodelNum = 0;         ///< 0 the default model, 1 another; for a path, whether it models logD
    // While this is true, save() refuses to write a model. useLogPLibrary resets it.
    bool buildingNewModel = false;
    float newGoal = 0;

    void release(void*& model) const
    {
        // The member is nulled before the handle is handed over, so a second release of the same
        // member does nothing.
        if (model)
            library->release(std::exchange(model, nullptr));
    }

    std::vector<std::string> load(void*& model, const std::string& path)
    {
        // A selection that points at the model about to be released is dropped first, or it would
        // outlive its handle.
        if (currentITModel == model)
            currentITModel = nullptr;
        release(model);
        model = library->load(path.c_str());
        // The list covers the last library call alone, so it is fetched straight after the load.
        return library->errors();
    }

    Status select(void* model, int number)
    {
        // A null handle leaves the earlier selection and its number as they were.
        if (!model)
            return noModel;
        currentITModel = model;
        logPmodelNum = number;
        return Status::Ok;
    }

    Status selectLocalOrDefault()
    {
        return localITModel ? select(localITModel, 1) : select(defaultITModel, 0);
    }

    Status selectModelInProgress()
    {
        // The handle stays the library's own; it is selected without being stored in a member that
        // gets released.
        if (void* model = library->modelInProgress())
            return select(model, 1);
        ZQ_printf("Not reparametering the LogD model\n");
        return noModelInProgress;
    }

    Status loadInstalled()
    {
        // Answers before any path is looked up or any loaded model is touched.
        if (library == &absentLibrary)
            return noModel;
        const std::string path = pathOf("LOGP0");
        if (const auto errors = load(defaultITModel, path); !errors.empty()) {
            ZQ_printf(" Error initializing cLogP model '%s'\n", path.c_str());
            listErrors(errors);
            return libraryErrors;
        }
        // The user's database is optional. Errors are listed only if a handle came back as well,
        // and they do not stop the selection. With a null handle nothing is printed and the
        // default model is selected with number 0.
        if (const auto errors = load(localITModel, pathOf("LOGPU")); localITModel && !errors.empty()) {
            ZQ_printf(" Error opening user LogP database:\n");
            for (const std::string& error : errors)
                ZQ_printf(" > %s\n", error.c_str());
        }
        return selectLocalOrDefault();
    }

    Status loadFrom(const std::string& path, int isLogD)
    {
        // By now the former local model is released. If it was the current one, an error here
        // leaves no model selected; a selected default model stays selected.
        if (const auto errors = load(localITModel, path); !errors.empty()) {
            ZQ_printf(" Error initializing cLogP model\n");
            listErrors(errors);
            return libraryErrors;
        }
        return select(localITModel, isLogD);
    }

    Status choose(std::string_view name, int isLogD)
    {
        if (name.empty())
            return Status::Failed;
        // The signs are compared with the whole name, so a longer text that merely begins with one
        // of them is taken as a path.
        if (name == "*")
            return select(defaultITModel, 0);
        if (name == "-")
            return selectLocalOrDefault();
        if (name == "#")
            return selectModelInProgress();
        return name == "?" ? loadInstalled() : loadFrom(std::string(name), isLogD);
    }

    Status save(const char* path) const
    {
        if (textOf(path).empty()) {
            ZQ_printf("Bad/empty path to writeCLogPmodel\n");
            return Status::Failed;
        }
        void* model = library->modelInProgress();
        if (!model || buildingNewModel) {
            ZQ_printf(" now temporary model to save %d\n", buildingNewModel);
            return noModelInProgress;
        }
        library->save(model, path);
        if (const auto errors = library->errors(); !errors.empty()) {
            ZQ_printf(" Error generating new logP model\n");
            listErrors(errors);
        }
        return Status::Ok;
    }
};

// Both objects are initialised at compile time, so a hook called during the start-up of another
// source file already finds them ready.
constinit std::mutex modelsLock;
constinit LogPModels models;

template <class Call>
int withModels(Call call)
{
    // The lock is taken inside the guarded call, so an exception frees the mutex before it reaches
    // guarded(). The mutex is not recursive: a call passed in here must not use withModels again.
    return guarded([&] {
        const std::lock_guard lock(modelsLock);
        return call();
    });
}

} // namespace

} // namespace zq

int runExtClogP(const MmMolecule* m, const char*, const void*, int print, double* result)
{
    constexpr double missing = 9e99, placeholder = -10, placeholderUncertainty = -20;
    if (!m || !result)
        return code(Status::Failed);
    // All four are marked missing before the force field is checked, so a refusal leaves no old
    // numbers behind. On success the array reads -10, -20, 9e99, 9e99.
    std::fill_n(result, 4, missing);
    if (!isMmff(m->jobOpts.ffCode)) {
        ZQ_printf("ClogP can only be calculated with MMFF94 atom types\n");
        return code(Status::Failed);
    }
    result[0] = placeholder;
    result[1] = placeholderUncertainty;
    if (print) {
        ZQ_printf("  cLogP results:\n");
        ZQ_printf("    from dll:  %12.4f +- %12.4f %3d\n", placeholder, placeholderUncertainty, -1);
        ZQ_printf("\n");
    }
    return code(Status::Ok);
}

namespace zq {

// The pointer is kept, not the table, so the table must outlive its use here. The previous library
// must still be callable, since its release function runs now.
void useLogPLibrary(const LogPLibrary* library)
{
    withModels([&] {
        models.release(models.defaultITModel);
        models.release(models.localITModel);
        // The assignment puts each field not named back to its default. It has to follow the
        // releases, which go through the old library pointer.
        models = {.library = library ? library : &absentLibrary};
    });
}

} // namespace zq

using namespace zq;

int setCLogPModel(const char* model, int isLogD)
{
    return withModels([&] { return models.choose(textOf(model), isLogD); });
}

int startBuildingCLogPModel()
{
    withModels([] { models.buildingNewModel = true; });
    return code(Status::Failed);
}

int finishBuildingCLogPModel()
{
    return code(Status::Failed);
}

int writeCLogPmodel(const char* path)
{
    return withModels([&] { return models.save(path); });
}

void setCLogPGoal(double goal)
{
    withModels([&] { models.newGoal = static_cast<float>(goal); });
}
