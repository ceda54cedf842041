#pragma once

#include <string>

#include "audio_output.h"
#include "loop_pass.h"
#include "mode_loop.h"
#include "sound_cues.h"
#include "sound_setting.h"

// The game's sound as its shells use it: the player's choice and its file,
// the cues read off each pass, and the device they go to.
class GameSound {
public:
    // The choice is read from the file, unless the game starts muted, which
    // leaves the file alone.
    GameSound(const std::string& settingPath, bool startMuted);

    // Opens the device once the title is up; without one the game plays
    // silently after a line on standard output.
    void open(int blockSamples = AudioOutput::DesktopBlockSamples);
    bool isOpen() const { return output.isOpen(); }
    // Follows one pass: M released, and what the pass did that is heard.
    void follow(const PassResult& result, Mode mode);
    // Turns sound off or on and keeps the choice in the file.
    void toggle();
    bool on() const { return soundOn; }
    // A page out of sight is silent until it is seen again.
    void setHeard(bool heard);
    // Whatever plays fades out, as when the game ends.
    void silence();

private:
    void post(const SoundEvent& event);

    SoundSetting setting;
    bool soundOn;
    bool heard = true;
    SoundCues cues;
    AudioOutput output;
};
