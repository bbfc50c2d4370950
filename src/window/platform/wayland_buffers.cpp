#include "window/platform/wayland_buffers.h"

#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace vantomel::ui {

struct Buffer {
    WaylandBuffers::State* state = nullptr;
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0;
    bool busy = false;  // attached, and not released yet
    SDL_Rect stale{};   // where the frame drawn now differs from its pixels
};

struct WaylandBuffers::State {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    // Our own queue: the buffers' releases are ours to dispatch, beside SDL's.
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    std::array<Buffer, 2> buffers;
    std::function<void()> released;
    bool waiting = false;  // a frame found both buffers held
    SDL_Rect unshown{};    // where the frame drawn now differs from the one committed last

    ~State() {
        for (Buffer& b : buffers) drop(b);
        if (shm) wl_shm_destroy(shm);
        if (registry) wl_registry_destroy(registry);
        if (queue) wl_event_queue_destroy(queue);
    }
    static void drop(Buffer& b) {
        if (b.buffer) wl_buffer_destroy(b.buffer);
        if (b.pixels) munmap(b.pixels, b.bytes);
        b = Buffer{b.state};
    }
    bool allocate(Buffer& b, int width, int height);
    Buffer* free(int width, int height);
};

namespace {

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* state = static_cast<WaylandBuffers::State*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && !state->shm) {
        state->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onRelease(void* data, wl_buffer*) {
    auto* b = static_cast<Buffer*>(data);
    b->busy = false;
    if (b->state->waiting) {
        b->state->waiting = false;
        b->state->released();
    }
}
const wl_buffer_listener bufferListener{onRelease};

}  // namespace

bool WaylandBuffers::State::allocate(Buffer& b, int width, int height) {
    drop(b);
    const int stride = width * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * height;
    const int fd = memfd_create("vantomel-frame", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return false;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    b.pixels = pixels, b.bytes = bytes, b.width = width, b.height = height;
    b.stale = {0, 0, width, height};
    // Its release comes through SDL's own dispatch, which the loop waits in.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(b.buffer), nullptr);
    wl_buffer_add_listener(b.buffer, &bufferListener, &b);
    return true;
}

// A buffer the compositor is done with, of this size, if there is one.
Buffer* WaylandBuffers::State::free(int width, int height) {
    for (Buffer& b : buffers) {
        if (b.busy) continue;
        if ((b.width != width || b.height != height) && !allocate(b, width, height)) return nullptr;
        return &b;
    }
    return nullptr;
}

std::unique_ptr<WaylandBuffers> WaylandBuffers::open(SDL_Window* window,
                                                     std::function<void()> released) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    auto state = std::make_unique<State>();
    state->display = info.info.wl.display;
    state->surface = info.info.wl.surface;
    state->released = std::move(released);
    for (Buffer& b : state->buffers) b.state = state.get();
    state->queue = wl_display_create_queue(state->display);
    state->registry = wl_display_get_registry(state->display);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(state->registry), state->queue);
    wl_registry_add_listener(state->registry, &registryListener, state.get());
    if (wl_display_roundtrip_queue(state->display, state->queue) < 0 || !state->shm) return nullptr;
    return std::unique_ptr<WaylandBuffers>(new WaylandBuffers(std::move(state)));
}

WaylandBuffers::WaylandBuffers(std::unique_ptr<State> state) : state_(std::move(state)) {}
WaylandBuffers::~WaylandBuffers() = default;

WaylandBuffers::Shown WaylandBuffers::present(SDL_Renderer* renderer, int width, int height,
                                              const SDL_Rect& drawn) {
    if (wl_display_get_error(state_->display)) return Shown::failed;
    // Each buffer still holds the frame it was last filled with: only what
    // was drawn since is copied into it, as only that is sent on X11.
    for (Buffer& b : state_->buffers) SDL_UnionRect(&b.stale, &drawn, &b.stale);
    SDL_UnionRect(&state_->unshown, &drawn, &state_->unshown);
    // Compositors hold a buffer until they have shown the next one, some
    // (KWin) until their next repaint.
    if (std::none_of(state_->buffers.begin(), state_->buffers.end(),
                     [](const Buffer& b) { return !b.busy; })) {
        state_->waiting = true;
        return Shown::later;
    }
    Buffer* b = state_->free(width, height);
    if (!b) return Shown::failed;
    const SDL_Rect copy = b->stale;
    const int stride = width * 4;
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(copy.y) * stride + copy.x * 4L;
    if (!SDL_RectEmpty(&copy) &&
        SDL_RenderReadPixels(renderer, &copy, SDL_PIXELFORMAT_RGB888,
                             static_cast<char*>(b->pixels) + offset, stride) != 0)
        return Shown::failed;
    b->busy = true;
    b->stale = {};
    // What differs from the frame the surface shows, whichever buffer that
    // was in, in the buffer's own pixels. A surface too old to take those
    // is damaged whole.
    const SDL_Rect damage = state_->unshown;
    state_->unshown = {};
    wl_surface_attach(state_->surface, b->buffer, 0, 0);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(state_->surface)) >=
        WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(state_->surface, damage.x, damage.y, damage.w, damage.h);
    } else {
        wl_surface_damage(state_->surface, 0, 0, width, height);
    }
    wl_surface_commit(state_->surface);
    wl_display_flush(state_->display);
    return Shown::yes;
}

}  // namespace vantomel::ui
