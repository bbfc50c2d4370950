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
#include <utility>

namespace vantomel::ui {

struct Buffer {
    WaylandBuffers::State* state = nullptr;
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0;
    bool busy = false;  // attached, and not released yet
    SDL_Rect stale{};   // where the last frame drawn differs from its pixels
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
    bool waiting = false;       // a frame found both buffers held
    Buffer* drawing = nullptr;  // the one begin() gave
    Buffer* shown = nullptr;    // the one committed last: it holds the last frame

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

WaylandBuffers::Ready WaylandBuffers::begin(int width, int height, Target& target) {
    State& s = *state_;
    if (wl_display_get_error(s.display)) return Ready::failed;
    // Compositors hold a buffer until they have shown the next one, some
    // (KWin) until their next repaint.
    if (std::all_of(s.buffers.begin(), s.buffers.end(), [](const Buffer& b) { return b.busy; })) {
        s.waiting = true;
        return Ready::later;
    }
    Buffer* b = s.free(width, height);
    if (!b) return Ready::failed;
    const int pitch = width * 4;
    // Where this buffer is behind, the one shown last has the last frame;
    // a buffer just made holds none, nor one shown at another size.
    const Buffer* last = s.shown;
    if (last == b) {
        target.whole = !SDL_RectEmpty(&b->stale);
    } else {
        target.whole = !last || last->width != width || last->height != height;
    }
    if (!target.whole && !SDL_RectEmpty(&b->stale)) {
        const SDL_Rect& r = b->stale;
        for (int y = r.y; y < r.y + r.h; ++y) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * pitch + r.x * 4L;
            std::memcpy(static_cast<char*>(b->pixels) + at,
                        static_cast<const char*>(last->pixels) + at,
                        static_cast<std::size_t>(r.w) * 4);
        }
    }
    b->stale = {};
    s.drawing = b;
    target.pixels = b->pixels;
    target.pitch = pitch;
    return Ready::yes;
}

WaylandBuffers::Shown WaylandBuffers::present(const SDL_Rect& drawn) {
    State& s = *state_;
    Buffer* b = std::exchange(s.drawing, nullptr);
    if (!b || wl_display_get_error(s.display)) return Shown::failed;
    // The other buffer is now behind where this frame changed.
    for (Buffer& other : s.buffers) {
        if (&other != b) SDL_UnionRect(&other.stale, &drawn, &other.stale);
    }
    b->busy = true;
    s.shown = b;
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    // What differs from the frame the surface showed, in the buffer's own
    // pixels. A surface too old to take those is damaged whole.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s.surface)) >=
        WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(s.surface, drawn.x, drawn.y, drawn.w, drawn.h);
    } else {
        wl_surface_damage(s.surface, 0, 0, b->width, b->height);
    }
    wl_surface_commit(s.surface);
    wl_display_flush(s.display);
    return Shown::yes;
}

}  // namespace vantomel::ui
