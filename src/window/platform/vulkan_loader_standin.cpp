// A stand-in for the Vulkan loader, for SDL to load in its place on Wayland.
//
// SDL before 2.30 makes every Wayland window that asks for neither OpenGL
// nor Vulkan an OpenGL one, and so maps Mesa's EGL, its software driver and
// LLVM (50 MiB) into a program that never draws with GL. A window asked for
// Vulkan makes SDL load a Vulkan loader instead, and ask it only which
// instance extensions it has: this library answers that the Wayland surface
// ones are there, and gives nothing else. The window never makes a Vulkan
// instance or surface; it is drawn in software into shared memory.
//
// Only the few Vulkan types SDL's question touches are declared here, as
// the Vulkan ABI fixes them, so that building needs no Vulkan headers.

#include <cstdint>
#include <cstring>

namespace {

using VkResult = std::int32_t;
constexpr VkResult vkSuccess = 0;
constexpr VkResult vkIncomplete = 5;
constexpr VkResult vkErrorLayerNotPresent = -6;

struct VkExtensionProperties {
    char extensionName[256];
    std::uint32_t specVersion;
};

using VoidFunction = void (*)();

struct Extension {
    const char* name;
    std::uint32_t specVersion;
};
constexpr Extension extensions[] = {{"VK_KHR_surface", 25}, {"VK_KHR_wayland_surface", 6}};
constexpr std::uint32_t extensionCount = sizeof extensions / sizeof extensions[0];

extern "C" VkResult enumerateInstanceExtensionProperties(const char* layerName,
                                                         std::uint32_t* count,
                                                         VkExtensionProperties* properties) {
    if (layerName) return vkErrorLayerNotPresent;
    if (!properties) {
        *count = extensionCount;
        return vkSuccess;
    }
    const std::uint32_t written = *count < extensionCount ? *count : extensionCount;
    for (std::uint32_t i = 0; i < written; ++i) {
        std::memset(&properties[i], 0, sizeof properties[i]);
        std::strncpy(properties[i].extensionName, extensions[i].name,
                     sizeof properties[i].extensionName - 1);
        properties[i].specVersion = extensions[i].specVersion;
    }
    *count = written;
    return written < extensionCount ? vkIncomplete : vkSuccess;
}

}  // namespace

// The loader's one exported entry point. Anything but the question SDL asks
// is unknown here, so that nothing can start to use Vulkan through it.
extern "C" __attribute__((visibility("default"))) VoidFunction vkGetInstanceProcAddr(
    void* instance, const char* name) {
    if (!instance && name && std::strcmp(name, "vkEnumerateInstanceExtensionProperties") == 0)
        return reinterpret_cast<VoidFunction>(&enumerateInstanceExtensionProperties);
    return nullptr;
}
