// What `ovrano-viewer --help` prints. man/ovrano-viewer.1 says the same at length; keep the two in step
// (a test checks that every option named here appears in the manual page).
#pragma once

// The text that the help's own line says `--version` prints; it is kept apart from kViewerUsage,
// which does not repeat it.
constexpr const char* kViewerVersion = "ovrano-viewer 1.0.0.12";

// A raw string literal with an empty delimiter, so the text is taken exactly as written, including
// the newline after the last line. Any `)"` typed inside it would end the literal early, so text
// holding that pair needs a delimiter such as R"x( ... )x". The exit statuses and environment
// names listed here are what users script against. Option names added to this text must also
// appear in the manual page.
constexpr const char* kViewerUsage = R"(usage: ovrano-viewer [--] [FOLDER | FILE...]
       ovrano-viewer -h | --help | --version

Plays the recordings of a dash camera. With no argument the viewer opens the folder it opened
last. A FOLDER (a camera's memory card, or a copy of one) is opened as the folder command opens
one: its NOML, EVGS and EVSW clips are listed, and the clips of BlackVue, 70mai, Viofo, Thinkware,
Nextbase, Garmin, Tesla and GoPro cameras on it. FILEs are added to the list as dropped files are.
When the viewer already runs, the arguments go to that window and this start ends (when that
window does not answer, this start says so and ends too).

Options:
  -h, --help       print this help and exit
  --version        print the version and exit
  --               the arguments after it are paths, even when they start with '-'

Keys:
  Space                play / pause
  F                    one picture forward
  Left, Right          seek 5 s back, forward
  +, -                 volume up, down
  M                    mute
  Page Up, Page Down   previous, next clip
  Ctrl+O               open a folder
  F11                  maximised mode
  Esc                  leave maximised mode
  Print Screen         capture the picture
  mouse wheel over the video: volume

Developer modes (the first argument chooses one):
  --play FILE [--autoexit] [--stats] [--screenshot PNG --at SECONDS] [--size WxH]
                   play one clip in a plain player window
  --map-demo FILE [--screenshot PNG] [--after SECONDS] [--loop]
                   follow the clip's GPS track on the map window
  --theme-gallery [THEME-FOLDER] [--quit-after MILLISECONDS]
                   show every themed control and message box of a theme

Profile: $XDG_CONFIG_HOME/Ovrano Viewer Z7/info.ini (normally ~/.config/Ovrano Viewer Z7/info.ini).
Environment: OVRANO_TRACE (diagnostic lines on standard error), XDG_CONFIG_HOME, XDG_CACHE_HOME,
QTWEBENGINE_DISABLE_SANDBOX.
Exit status: 0 on success; 2 for an unknown option, a missing path or no display; 3 when the
running viewer does not answer.
See ovrano-viewer(1).
)";
