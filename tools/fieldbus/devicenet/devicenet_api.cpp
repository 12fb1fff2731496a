#include "tools/fieldbus/devicenet/devicenet_api.h"

#include "Marlow.h"

namespace fieldbus::tools {

namespace {

struct BuildRow {
    DevicenetBuild build;
    const char* windowsName;
    const char* prefix;
};
constexpr BuildRow kBuilds[] = {
    {DevicenetBuild::DorvanXpe, "Dorvan_XPe.DLL", "Dorvan"},
    {DevicenetBuild::DorvanCe, "Dorvan_CE.DLL", "Dorvan"},
    {DevicenetBuild::Tessel, "Tessel.DLL", "Tessel"},
};

// The loaded libraries stay loaded until the process ends (their state is process-wide).
std::unique_ptr<os::DynamicLibrary>& Loaded(DevicenetBuild build) {
    static std::unique_ptr<os::DynamicLibrary> libraries[3];
    return libraries[static_cast<int>(build)];
}

}  // namespace

std::unique_ptr<DevicenetApi> LoadDevicenetApi(DevicenetBuild build, std::string& error) {
    const BuildRow& row = kBuilds[static_cast<int>(build)];
    auto api = std::make_unique<DevicenetApi>();
    api->build = build;
    api->prefix = row.prefix;
    api->library = os::LibraryFileName(row.windowsName);
    auto& library = Loaded(build);
    // The deliverables lie together in one folder: the one of libMarlow.so, which the tool links.
    if (!library)
        library = os::DynamicLibrary::Load(row.windowsName,
                                           reinterpret_cast<const void*>(&Marlow_GetVersion));
    if (!library) {
        error =
            "cannot load " + api->library + " (looked beside libMarlow.so and on the loader path)";
        return nullptr;
    }
    std::string missing;
    auto bind = [&](auto& pointer, const char* name) {
        const std::string symbol = std::string(row.prefix) + "_" + name;
        pointer = library->Function<std::remove_reference_t<decltype(pointer)>>(symbol.c_str());
        if (pointer == nullptr) missing += (missing.empty() ? "" : ", ") + symbol;
    };
#define FIELDBUS_TOOL_BIND(name) bind(api->name, #name);
    FIELDBUS_TOOL_DEVICENET_OPERATIONS(FIELDBUS_TOOL_BIND)
    if (api->SlotBuild()) {
        FIELDBUS_TOOL_DORVAN_OPERATIONS(FIELDBUS_TOOL_BIND)
    } else {
        FIELDBUS_TOOL_TESSEL_OPERATIONS(FIELDBUS_TOOL_BIND)
    }
#undef FIELDBUS_TOOL_BIND
    if (!missing.empty()) {
        error = api->library + " lacks " + missing;
        return nullptr;
    }
    return api;
}

}  // namespace fieldbus::tools
