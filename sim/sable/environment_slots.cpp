// Simulated modules for any process: the setting FIELDBUS_SIM_SLOTS, read when libSable.so is
// loaded, fills the backplane's slots before the first driver call, so that an application's
// own program, a script through ctypes or the fieldbus command finds simulated modules:
//
//   FIELDBUS_SIM_SLOTS=0=devicenet,1=canopen,2=powermeter
//
// Each module kind is a row of kModuleKinds: the kind's name in the setting and the shared
// library (beside libSable.so) whose factory makes the module (module_factory.h). A kind whose
// library is missing, an unknown kind or a malformed entry is reported on standard error and
// leaves its slot empty; the other entries still count.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "sim/sable/module_factory.h"
#include "sim/sable/sable_control.h"

namespace fieldbus::sim::sable {
namespace {

struct ModuleKind {
    const char* name;
    const char* library;  // Windows name, "X.DLL" -> libX.so
};

// One row per module emulator that builds a factory library.
constexpr ModuleKind kModuleKinds[] = {
    {"devicenet", "SimDevicenetModule.DLL"},
};

constexpr unsigned kSlots = 8;

void Complain(const std::string& text) {
    std::fprintf(stderr, "libSable (simulated): FIELDBUS_SIM_SLOTS: %s\n", text.c_str());
}

const ModuleKind* FindKind(const std::string& name) {
    for (const ModuleKind& kind : kModuleKinds)
        if (name == kind.name) return &kind;
    return nullptr;
}

std::string KindNames() {
    std::string names;
    for (const ModuleKind& kind : kModuleKinds)
        names += std::string(names.empty() ? "" : ", ") + kind.name;
    return names;
}

struct EnvironmentSlots {
    EnvironmentSlots() {
        const char* setting = std::getenv("FIELDBUS_SIM_SLOTS");
        if (setting == nullptr || *setting == '\0') return;
        const std::string list = setting;
        size_t at = 0;
        while (at <= list.size()) {
            size_t end = list.find(',', at);
            if (end == std::string::npos) end = list.size();
            const std::string entry = list.substr(at, end - at);
            at = end + 1;
            if (!entry.empty()) Fill(entry);
        }
    }

    void Fill(const std::string& entry) {
        const size_t equals = entry.find('=');
        const std::string slotText = entry.substr(0, equals);
        char* rest = nullptr;
        const unsigned long slot = std::strtoul(slotText.c_str(), &rest, 10);
        if (equals == std::string::npos || slotText.empty() || *rest != '\0' || slot >= kSlots) {
            Complain("'" + entry + "' is not SLOT=KIND with a slot from 0 to 7");
            return;
        }
        const std::string name = entry.substr(equals + 1);
        const ModuleKind* kind = FindKind(name);
        if (kind == nullptr) {
            Complain("'" + name + "' is not a module kind of this build (" + KindNames() + ")");
            return;
        }
        auto library = os::DynamicLibrary::Load(kind->library, &kModuleKinds);
        auto create =
            library ? library->Function<SableSimCreateModule>(SABLE_SIM_CREATE_MODULE) : nullptr;
        if (create == nullptr) {
            Complain("the " + name + " module needs " + os::LibraryFileName(kind->library) +
                     " beside libSable.so");
            return;
        }
        InsertModule(static_cast<uint8_t>(slot), std::shared_ptr<SlotModule>(create()));
        // The module's code stays loaded while the backplane may hold the module.
        libraries.push_back(std::move(library));
    }

    std::vector<std::unique_ptr<os::DynamicLibrary>> libraries;
};

// Kept until the process ends: a backplane slot may hold a module of these libraries until
// then.
EnvironmentSlots* const environmentSlots = new EnvironmentSlots;

}  // namespace
}  // namespace fieldbus::sim::sable
