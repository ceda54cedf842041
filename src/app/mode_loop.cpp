#include "mode_loop.h"

ModeLoop::ModeLoop(uint32_t startTime) : lastStep(startTime), lastDraw(startTime) {}

void ModeLoop::enter(Mode next) {
    current = next;
    redrawPending = true;
}

KeyAction ModeLoop::keyReleased(Key key) {
    switch (key) {
    case Key::Escape:
        return KeyAction::Quit;
    case Key::Reset:
        return KeyAction::ResetHighScore;
    case Key::Sound:
        return KeyAction::ToggleSound;
    case Key::About:
        enter(current == AboutFirst ? AboutSecond : AboutFirst);
        return KeyAction::None;
    case Key::Pause:
        if (current == Playing) {
            enter(Paused);
        }
        return KeyAction::None;
    case Key::Other:
        break;
    }
    return KeyAction::None;
}

IdleAction ModeLoop::idle(bool thrust, uint32_t now) {
    thrustSeen = thrust || pressPending;
    if (current == Playing) {
        // Unsigned subtraction keeps the pace across a wrap of the millisecond counter.
        if (now - lastStep < TickPeriod) {
            return IdleAction::Wait;
        }
        lastStep = now;
        pressPending = false;
        return IdleAction::Tick;
    }
    // Every other answer looks at the input: a press seen so far is used up.
    pressPending = false;
    if (redrawPending) {
        redrawPending = false;
        armed = false;
        return IdleAction::DrawScreen;
    }
    if (!thrustSeen) {
        armed = true;
        return IdleAction::Wait;
    }
    if (armed) {
        return click();
    }
    return IdleAction::Wait;
}

IdleAction ModeLoop::click() {
    switch (current) {
    case Title:
        return IdleAction::StartRun;
    case Paused:
        enter(Playing);
        return IdleAction::Resume;
    case GameOver:
        enter(Title);
        noRun = Title;
        return IdleAction::Wait;
    case AboutFirst:
        enter(AboutSecond);
        return IdleAction::Wait;
    case AboutSecond:
        enter(noRun);
        return current == Playing ? IdleAction::ResumeWhole : IdleAction::Wait;
    case Playing:
        break;
    }
    return IdleAction::Wait;
}

void ModeLoop::runStarted(bool started, uint32_t now) {
    if (!started) {
        // No run to play: the title screen is drawn again and waits for a fresh click.
        enter(Title);
        return;
    }
    enter(Playing);
    lastDraw = now;
    noRun = Playing;
}

bool ModeLoop::ticked(bool crashed, uint32_t now) {
    if (crashed) {
        enter(GameOver);
        // A crashed run is over: the about pages lead back to the title, not into it.
        noRun = Title;
        return true;
    }
    if (now - lastDraw >= TickPeriod) {
        lastDraw = now;
        return true;
    }
    return false;
}
