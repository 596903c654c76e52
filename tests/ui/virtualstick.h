/*
 * A virtual SDL joystick (two axes, four buttons, one hat), plugged in for
 * one test and unplugged with the object.
 */
#pragma once

#ifdef NUBO_HAVE_SDL2
#include <SDL.h>

#include <cstdint>

namespace uitest {

class VirtualStick {
public:
    VirtualStick()
    {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
            return;
        }
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
        if (index_ >= 0) {
            stick_ = SDL_JoystickOpen(index_);
        }
    }
    VirtualStick(const VirtualStick &) = delete;
    VirtualStick &operator=(const VirtualStick &) = delete;
    ~VirtualStick()
    {
        if (stick_) {
            SDL_JoystickClose(stick_);
        }
        if (index_ >= 0) {
            SDL_JoystickDetachVirtual(index_);
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    bool ok() const { return stick_ != nullptr; }
    int index() const { return index_; }
    void axis(int a, int16_t v) { SDL_JoystickSetVirtualAxis(stick_, a, v); }
    void button(int b, int down) { SDL_JoystickSetVirtualButton(stick_, b, static_cast<Uint8>(down)); }

private:
    int index_ = -1;
    SDL_Joystick *stick_ = nullptr;
};

} // namespace uitest
#endif
