#pragma once
#include <functional>

// The system's default beep; tests count beeps through a hook instead.
namespace sound {
void beep();
void setBeepHook(std::function<void()> hook);  // nullptr restores the real beep
}  // namespace sound
