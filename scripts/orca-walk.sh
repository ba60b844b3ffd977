#!/usr/bin/env bash
# scripts/orca-walk.sh: what a real screen reader says on the client's main
# pages. Installs Orca (and the tools below) when missing, starts a virtual
# display, the accessibility bus and Orca with its speech logged, runs the
# client from a temporary copy of the application folder (never build/app
# itself), walks five pages by keys only (xdotool) and prints, walk by walk,
# the lines Orca spoke. Slow (a few minutes); a tool for people, not a test.
set -euo pipefail

usage() {
    cat <<'USAGE'
Usage: scripts/orca-walk.sh [--app DIR] [--keep] [--openbox] [--walk NAME]...
       scripts/orca-walk.sh --check

Walks the client by keys with Orca listening and prints what Orca spoke:
  time      Device Config > Time Settings of the first device
  event     Event Config
  alarm     AlarmCenter, then the handling dialog of an alarm raised for it
  log       LOG
  settings  Settings > System Config
  alarmlist AlarmCenter's list with 20 alarms: End, Home, a handled alarm,
            batch handling's ticks and "All" partly ticked
  handling  AlarmCenter's handling jobs with all Orca says after each
            confirm (under openbox): an alarm handled, two handled in batch,
            and an alarm's handling confirmed as preset (nothing stored)
  outcomes  what Orca says of each outcome: System Config saved, Time
            Settings saved, an alarm scheme saved, a log search's count, a
            log export written, one refused for want of room and one that fails
  jobs      the keys each page's main jobs take from the page's tab (System
            Config's from the menu), with Orca's words for the result, under
            openbox: the home page's two tiles; Device Config's Time Settings
            (a time zone saved), IP Config (DHCP on, DNS automatic, saved),
            Firewall (on, a rule added, saved) and Camera-6's web page "Open in
            Its Own Window"; System Config's event sound (a wav chosen, OK) and
            a setting switched, applied, the restart declined; AlarmCenter's
            statistics, an alarm handled, two handled in batch (both checked
            by the statistics' count) and a camera put in a live-view pane;
            LOG's search and export; Event Config (an alarm output of a
            camera ticked, saved). Three alarms are raised first. A line
            "[keys] <job>: <count>" and one "[said] <Orca's words>" each.
  homejobs, settingsjobs
            the jobs walk's home-page tiles, or its System Config jobs, alone
  devicejobs  the jobs walk's Device Config jobs alone (Time Settings, IP
            Config, Firewall, the web page), with every word Orca said
  autoopen  Event Config's Alarm Output: an output ticked, "Auto Open" off by
            Space, the output unticked and ticked again, "Auto Open" read
            and turned by Space twice
  eventjob  the keys of the Event Config jobs alone: by Tab, then eventf6
            (on Camera 3 and Camera 4)
  eventf6   the Event Config jobs with F6 on Camera 1 and Camera 2 (Orca's
            words at each F6 printed), then Shift+F6 round the page; each
            job ends with Enter (Save) and checks that the schemes were written
  treecpu   the processor time the client and Orca spend on 20 keys that
            move in Event Config's device tree
  delays    eventdelays, then how long Orca takes to begin speaking after
            the keys of AlarmCenter's list (Down, Enter to the handling
            dialog), ORCA_WALK_ROUNDS times (default 3), and after Tab in
            System Config for reference (with openbox)
  eventdelays  how long Orca takes to begin speaking after the keys of
            Event Config's device tree (Home, Down, Right, End, Enter; a
            typed letter; F6 and Tab out of it onto another row) and after
            the same keys (but Enter and F6) in a plain Qt tree of the same
            shape run beside the client (PlainDialog --tree: a QTreeWidget
            of the same rows, names, columns and open nodes, a "[shape]"
            line telling whether a reader finds them so), ORCA_WALK_ROUNDS
            rounds (default 3) of each tree in turn; then one round of each
            with the accessibility bus watched ("[calls]" lines, as
            tabdelay's), and a line "[table] <key>: <the client's> | <the
            plain tree's>" per key: the mean seconds, the least and most,
            and the calls before the first word and in all (with openbox)
  handlingdelay  how long Orca takes to begin speaking after Enter on an
            alarm of AlarmCenter's list opens its handling dialog, and after
            Enter in a plain Qt list of alarms whose dialog of the same kind
            (PlainDialog --handling) runs beside the client, in turn,
            ORCA_WALK_ROUNDS rounds (default 3), each to Orca's first words
            and to the dialog's name, with all Orca said; then one more
            round with the accessibility bus watched ("[calls]" lines, as
            tabdelay's) (with openbox)
  alarmnews  what Orca says, and how long after the key, as AlarmCenter's
            controls change by themselves or by a key (with openbox; the
            client's alarm generator on a site whose generator makes an alarm
            every 0.3 s or so, off until switched on): an alarm raised
            (Simulation > Alarms > Raise an Alarm Now) with the keyboard on
            the list; a storm (the generator switched on for 8 s), each
            telling with its time; "All" ticked in batch mode, then an alarm
            raised; a type unticked in the alarm-type filter by Space; a
            layout chosen on the split bar by Space; a camera put in a
            live-view pane and closed by Space on its Close tool. The
            arrival, the type, the layout and the pane ORCA_WALK_ROUNDS times
            (default 3). A line "[time] <what>: <seconds> s: <first words>
            (load <the load averages>)" each, then all Orca said
  tabdelay  how long Orca takes to begin speaking after Tab in a dialog of
            plain Qt widgets (scripts/orca-walk/PlainDialog.cpp, built here
            and run beside the client), in the same dialog with 10 sections
            of a settings dialog's size below, in that one with 122 file
            fields too of which one shows, in System Config and in Time
            Settings, in turn, ORCA_WALK_ROUNDS rounds (default 3) of 4 Tabs
            each; between them, Tab round a plain Qt dialog of a combo box,
            a date field, a time field and a check box (PlainDialog
            --datetime); in Time Settings, Tab to its two combo boxes, the
            date and the time field, Shift+Tab back to the date field and
            the time zone, Tab to both fields again; "menu" (not by
            default): a plain Qt main window whose menu entry shows the
            dialog with 10 sections inside the window, the keyboard on its
            first check box (PlainDialog --menu), opened by Alt+S, Enter as
            System Config is, then 4 Tabs. ORCA_WALK_TABDELAY names the
            parts to walk (default "plain datetime settings time"). Then
            one more round with the accessibility bus watched,
            a line "[calls] <what>: <n> calls before the first word, <m> in
            all" per Tab (with --keep the calls stay in atspi-calls.log,
            each Tab's label, time and first word's time in atspi-tabs.txt)
  page      Device Config > Camera-6's web page: Tab and Shift+Tab around it,
            Alt+F with the pointer over it, a click into its field then
            Shift+Tab and Tab out of it, "Open in Its Own Window" closed by
            Escape, then again closed by the window manager (Alt+F4), then Tab
            (with --openbox); each step printed with the window that then has
            the keyboard
With no --walk, the first five in that order.

  --app DIR   the application folder to copy (default: build/app of this tree)
  --keep      keep the temporary folder (Orca's whole log, the client's log)
  --openbox   a window manager (openbox) on the display, as on a desktop
  --check     check this script alone (every walk named here exists, and
              only those), start nothing, and end
  -h, --help  this text

Installs the packages of scripts/packages-orca.txt that are missing (root,
or sudo, for apt-get). Environment: ORCA_WALK_SETTLE (seconds of silence that end
a walk's wait, default 3); ORCA_WALK_TIMES=1 prints after each key how long
Orca took to begin saying what the key did (its echo of the key left out).
ORCA_WALK_DEBUG=0 runs Orca without its debug log (orca.log, kept with
--keep), whose description of every event costs a reader's time too.
USAGE
}

# The walks this script has (its functions walk_NAME), and those --help
# names, one a line, sorted.
walks_defined() { sed -n 's/^walk_\([a-z0-9]*\)() {.*$/\1/p' "$0" | sort; }
walks_named() { usage | sed -En 's/^  ([a-z0-9]+(, [a-z0-9]+)*)( .*)?$/\1/p' | tr ',' '\n' | tr -d ' ' | sort; }
default_walks=(time event alarm log settings)
# --check: --help names every walk, and only those, and the default walks
# exist; nothing is installed or started.
self_check() {
    local defined named status=0 w
    defined="$(walks_defined)"
    named="$(walks_named)"
    if [[ "$defined" != "$named" ]]; then
        { diff <(echo "$named") <(echo "$defined") || true; } |
            sed -n 's/^< /orca-walk: --help names a walk it does not have: /p; s/^> /orca-walk: a walk --help does not name: /p' >&2
        status=1
    fi
    for w in "${default_walks[@]}"; do
        grep -qx "$w" <<<"$defined" || { echo "orca-walk: the default walk $w does not exist" >&2; status=1; }
    done
    [[ $status == 0 ]] && echo "orca-walk: $(wc -l <<<"$defined") walks, each named by --help"
    return "$status"
}

root="$(cd "$(dirname "$0")/.." && pwd)"
arguments=("$@")
app="$root/build/app"
keep=0
openbox=0
walks=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        -h|--help) usage; exit 0 ;;
        --check) self_check; exit ;;
        --app) app="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        --openbox) openbox=1; shift ;;
        --walk) walks+=("$2"); shift 2 ;;
        *) echo "orca-walk: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done
[[ ${#walks[@]} -gt 0 ]] || walks=("${default_walks[@]}")
# An unknown walk is refused before anything is installed or started.
for name in "${walks[@]}"; do
    grep -qx "$name" <(walks_defined) || { echo "orca-walk: no walk $name (see --help)" >&2; exit 2; }
done
# The jobs walk runs on a desktop's window manager: the live view's Device
# Tree, a window of its own, gets the keyboard from it.
[[ " ${walks[*]} " =~ \ (jobs|handling|homejobs|settingsjobs|devicejobs|alarmnews)\  ]] && openbox=1
# The tabdelay and eventdelays walks go between two programs' windows, as
# on a desktop.
[[ " ${walks[*]} " =~ \ (tabdelay|eventdelays|delays|handlingdelay)\  ]] && openbox=1
[[ -x "$app/WardexLite" ]] || { echo "orca-walk: no client in $app (build it: scripts/build.sh build)" >&2; exit 1; }

# The packages (scripts/packages-orca.txt), installed when missing.
"$root/scripts/install-deps.sh" "$root/scripts/packages-orca.txt" >&2

if [[ "${ORCA_WALK_INNER:-}" != 1 ]]; then
    work="$(mktemp -d /tmp/orca-walk.XXXXXX)"
    cleanup() { [[ $keep == 1 ]] && echo "orca-walk: kept $work" >&2 || rm -rf "$work"; }
    trap cleanup EXIT
    cp -a "$app" "$work/app"
    rm -rf "$work/app/Log" "$work/app/UserData"
    mkdir -m 0700 "$work/run" "$work/home"
    # A display of its own, which keeps the root window's properties when
    # its last client leaves; its number comes back on a pipe.
    exec 3< <(Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp -noreset 4>&1 2>"$work/xvfb.log" & echo "pid $!")
    read -r _ xvfb_pid <&3
    read -r display <&3
    # The session runs in a process group of its own: on any way out, what
    # is left of it (a bus a service started, a reader that hangs) ends with it.
    session=""
    stop_session() {
        [[ -n "$session" ]] && kill -- "-$session" 2>/dev/null || true
        kill "$xvfb_pid" 2>/dev/null || true
        cleanup
    }
    trap stop_session EXIT
    trap 'exit 130' INT TERM
    ORCA_WALK_INNER=1 ORCA_WALK_WORK="$work" DISPLAY=":$display" XDG_RUNTIME_DIR="$work/run" HOME="$work/home" \
        setsid dbus-run-session -- "$0" "${arguments[@]}" &
    session=$!
    status=0
    wait "$session" || status=$?
    exit "$status"
fi

# Inside the session bus, on the virtual display.
work="$ORCA_WALK_WORK"
settle="${ORCA_WALK_SETTLE:-3}"
pids=()
# Runs the test (a command line) every 0.1 s until it holds, 10 s at most.
until_there() { for _ in $(seq 100); do eval "$1" && return 0; sleep 0.1; done; return 1; }
stop_all() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_all EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
bus_address() {
    address="$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ' || true)"
    [[ -n "$address" ]]
}
until_there bus_address ||
    { echo "orca-walk: the accessibility bus did not start (see $work/atspi.log)" >&2; exit 1; }
# Qt's bridge in a program run as root finds the bus only on the root window.
xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$address"

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=0
# Orca speaks through a speech server of the session, started here with
# its silent module on ALSA's null device: left to start one itself on a
# machine without sound, Orca waits for it for good. What Orca says is read
# from the server's log, which writes each message as it comes (Orca's own
# debug log lags behind, held in its buffer).
mkdir -p "$work/speechd/modules"
printf '%s\n' 'AudioOutputMethod "alsa"' 'AudioALSADevice "null"' \
    'AddModule "dummy" "sd_dummy" "dummy.conf"' 'DefaultModule dummy' >"$work/speechd/speechd.conf"
: >"$work/speechd/modules/dummy.conf"
speech-dispatcher -s -t 0 -l 5 -C "$work/speechd" -L "$work" >"$work/speechd.out" 2>&1 &
pids+=($!)
until_there '[[ -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ]]' ||
    { echo "orca-walk: the speech server did not start (see $work/speech-dispatcher.log)" >&2; exit 1; }
speech_log="$work/speech-dispatcher.log"

if [[ $openbox == 1 ]]; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    until_there 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
        { echo "orca-walk: openbox did not take the display (see $work/openbox.log)" >&2; exit 1; }
fi

# Camera-6's page, served on a free port of its address, which the browser
# engine of the client's page program reaches in place of port 80: another
# program of the machine (a second client) may hold that port.
if [[ " ${walks[*]} " == *" page "* || " ${walks[*]} " == *" jobs "* ]]; then
    port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.16", 0)); print(s.getsockname()[1])')"
    python3 "$work/app/Sim/DeviceWebPage.py" --site "$work/app/Sim/Site.json" --device 6 \
        --address "127.0.0.16:$port" >"$work/camera-page.log" 2>&1 &
    pids+=($!)
    export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }--host-resolver-rules=\"MAP 127.0.0.16:80 127.0.0.16:$port\""
fi

# The alarmnews walk's storm: the site's generator, off at the start, makes
# an alarm every 0.3 s or so once the Simulation menu switches it on.
sim_alarms=0
if [[ " ${walks[*]} " == *" alarmnews "* ]]; then
    python3 - "$work/app/Sim/Site.json" "$work/storm-site.json" <<'SITE'
import json, sys
site = json.load(open(sys.argv[1]))
site["generator"] = dict(site.get("generator", {}), enabled=False, meanIntervalSec=0.3)
json.dump(site, open(sys.argv[2], "w"), indent=1)
SITE
    export WDX_SIM_SITE="$work/storm-site.json"
    sim_alarms=1
fi
(cd "$work/app" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 WDX_SIM_ALARMS=$sim_alarms \
    exec ./WardexLite >"$work/client.out" 2>&1) &
client_pid=$!
pids+=("$client_pid")

window=""
for _ in $(seq 300); do
    window="$(xdotool search --onlyvisible --name 'Wardex' 2>/dev/null | head -n1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.2
done
[[ -n "$window" ]] || { echo "orca-walk: the client's window did not show (see $work/client.out)" >&2; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
# Orca's settings: its defaults, but typed letters, digits and punctuation
# not echoed (a path typed into a file dialog would otherwise keep it
# speaking for minutes); Space, Enter, Tab and the other action keys still
# are, as by default.
mkdir -p "$work/orca-prefs"
cat >"$work/orca-prefs/user-settings.conf" <<'PREFS'
{
    "general": {"enableAlphabeticKeys": false, "enableNumericKeys": false, "enablePunctuationKeys": false},
    "profiles": {"default": {"profile": ["Default", "default"], "enableAlphabeticKeys": false,
                             "enableNumericKeys": false, "enablePunctuationKeys": false}},
    "pronunciations": {},
    "keybindings": {}
}
PREFS
# Orca comes once the client is up: one that starts beside a busy client
# may wait on it for good.
# Debian's orca launcher kills every other Orca of the same user when
# asked to replace one, and refuses to start beside one otherwise: on a
# machine others share, that is their reader. Its own main is run here
# without that check, under the interpreter's name, which theirs does not
# take for an Orca either.
# Orca logs in debug mode (its every event described, with the source's
# path, in orca.log) unless ORCA_WALK_DEBUG=0: a reader's delay as a user
# has it, without that log's calls on the bus.
orca_debug=(--debug-file "$work/orca.log")
[[ "${ORCA_WALK_DEBUG:-1}" == 0 ]] && orca_debug=()
/usr/bin/python3 - -u "$work/orca-prefs" "${orca_debug[@]}" >"$work/orca.out" 2>&1 <<'LAUNCH' &
import sys
launcher = {"__name__": "orca_walk", "__file__": "/usr/bin/orca"}
with open("/usr/bin/orca") as source:
    exec(compile(source.read(), "/usr/bin/orca", "exec"), launcher)
launcher["otherOrcas"] = lambda: []
launcher["setProcessName"] = lambda name: None
sys.argv[0] = "orca"
sys.exit(launcher["main"]())
LAUNCH
orca_pid=$!
pids+=("$orca_pid")
for _ in $(seq 600); do grep -q 'Queueing message' "$speech_log" && break; sleep 0.1; done
grep -q 'Queueing message' "$speech_log" ||
    { echo "orca-walk: Orca says nothing (see $work/orca.log and $speech_log)" >&2; exit 1; }

# What Orca said since a line of the speech server's log (its marks left out).
spoken_since() {
    sed -n "$(( $1 + 1 )),\$p" "$speech_log" | sed -n 's/^.*Queueing message |\(.*\)| with priority.*$/\1/p' |
        sed 's/<[^>]*>//g' | grep -v '^ *$' || true
}
# Waits until the speech server's log has stood still for $1 seconds (default: the
# settle time), a minute at most.
quiet() {
    local still="${1:-$settle}" last=-1 same=0 now
    for _ in $(seq 600); do
        now=$(wc -c <"$speech_log" 2>/dev/null || echo 0)
        if [[ $now == "$last" ]]; then same=$((same + 1)); else same=0; last=$now; fi
        awk -v s="$same" -v t="$still" 'BEGIN { exit !(s >= t * 10) }' && return 0
        sleep 0.1
    done
}
lines() { wc -l <"$speech_log"; }
# The keys pressed so far (Alt and a menu's letter count as one).
presses=0
# The speech log's line where the last key's words begin.
last_from=0
# Presses the keys one by one, each once Orca has had its say: it has
# begun to speak (or 3 s have passed) and then stood still for a moment.
keys() {
    local k size from pressed
    for k in "$@"; do
        kill -0 "$orca_pid" 2>/dev/null ||
            { echo "orca-walk: Orca has ended, at the key before $k (see $work/orca.log)" >&2; exit 1; }
        size=$(wc -c <"$speech_log")
        from=$(lines)
        last_from=$from
        pressed=$(date +%s.%N)
        xdotool key "$k"
        presses=$((presses + 1))
        for _ in $(seq 30); do (( $(wc -c <"$speech_log") != size )) && break; sleep 0.1; done
        quiet 1
        if [[ "${ORCA_WALK_TIMES:-}" == 1 ]]; then took "$k" "$from" "$pressed"; fi
    done
}
# Orca's first message since a line of the log that is not the echo of a
# key name: "<seconds since the epoch>|<words>". The server's log takes a
# line's second and its microseconds from two readings of the clock: a
# second that turns between them dates the line a second early. Given the
# time of a key (date +%s.%N), a message dated before it is a second later.
first_words() {
    sed -n "$(( $1 + 1 )),\$p" "$speech_log" | grep 'Queueing message' |
        sed -n 's/^\[\(.*\) : \([0-9]*\)\].*Queueing message |\(.*\)| with priority.*$/\1|\2|\3/p' |
        sed 's/<[^>]*>//g' | while IFS='|' read -r when micro words; do
            [[ "$words" =~ ^([a-z\ ]+|F[0-9]+)\ $ ]] && continue
            awk -v s="$(date -d "$when" +%s)" -v u="$((10#$micro))" -v p="${2:-0}" -v w="$words" \
                'BEGIN { t = s + u / 1e6; if (t < p) t += 1; printf "%.6f|%s\n", t, w }'
            break
        done
}
# How long after the key (pressed at a time of date +%s.%N) Orca began to
# say what it did (first_words). With times_of set (a side of a walk that
# times two programs), and the bus not watched, also kept as a line
# "<side>|<label>|<seconds>" of tree-times.txt.
times_of=""
took() {
    local first
    first="$(first_words "$2" "$3")"
    [[ -n "$first" ]] || return 0
    awk -v t="${first%%|*}" -v p="$3" -v k="$1" -v w="${first#*|}" \
        'BEGIN { printf "  [time] %s: %.2f s: %s\n", k, t - p, w }'
    [[ -n "$times_of" && -z "$calls_log" ]] || return 0
    awk -v t="${first%%|*}" -v p="$3" -v k="$1" -v s="$times_of" \
        'BEGIN { printf "%s|%s|%.3f\n", s, k, t - p }' >>"$work/tree-times.txt"
}
# Presses key until what Orca says after a press matches the pattern (an
# extended regular expression), at most max times; false when it never did.
# Orca may speak a while after the key (the client busy making a page): each
# press waits for the pattern a moment more before the next.
key_until() {
    local key="$1" pattern="$2" max="$3" from
    for _ in $(seq "$max"); do
        from=$(lines)
        keys "$key"
        for _ in $(seq 15); do
            grep -Eq "$pattern" <<<"$(spoken_since "$from")" && { quiet 1; return 0; }
            sleep 0.1
        done
    done
    echo "  (orca-walk: $max presses of $key never reached /$pattern/)"
    return 1
}
# Alt and a menu's letter, pressed as a hand presses them: Alt held until
# Orca has had it, then the letter. (Qt hands each key to the reader first
# and goes on when the reader answers; an Alt that comes after the letter,
# as it does when both are sent at once, closes the menu the letter opened.)
menu() {
    local size
    size=$(wc -c <"$speech_log")
    xdotool keydown alt
    for _ in $(seq 30); do (( $(wc -c <"$speech_log") != size )) && break; sleep 0.1; done
    quiet 1
    xdotool key "$1"
    xdotool keyup alt
    presses=$((presses + 1))
    quiet 1
}
# Gives the X focus back to the client's main window, as a window manager
# does when a dialog window closes (the virtual display has none).
back() { xdotool windowfocus "$window"; quiet 1; }
# A module of the main window, chosen on its tab bar: Tab (or the key
# given) until Orca reads the bar, then Right or Left until it reads the
# module's tab.
module() {
    local from
    from=$(lines)
    key_until "${2:-Tab}" 'page tab list' 60 || return 1
    quiet 1
    grep -Eq "$1[^ ]* page tab" <<<"$(spoken_since "$from")" && return 0
    key_until Right "$1" 8 || key_until Left "$1" 8
}

walk_time() {
    module 'Device Config'
    key_until Tab 'Device List' 10 && keys Down Return
    key_until Tab 'Time Settings push button' 30 && keys space
    quiet
    for _ in $(seq 16); do keys Tab; done
    keys Escape
    back
    keys Tab
}
walk_event() {
    module 'Event Config'
    # A channel, chosen on the device tree by the arrows, then Enter.
    key_until Tab 'Device tree' 6 && keys Down Down Down Return
    # The categories, the alarm-type list and the tabs, each moved by the
    # arrows.
    key_until Tab 'Channel Event' 12 && keys Down Up
    key_until Tab 'Motion Detection' 6 && keys Down Down Up
    key_until Tab 'Notify' 6 && keys Right Right Left
    for _ in $(seq 4); do keys Tab; done
}
walk_alarm() {
    # Simulation > Alarms > Raise an Alarm Now: the menu opens on Alarms.
    menu m
    keys Right Return
    quiet
    module 'AlarmCenter'
    # The alarm list, then its first row's handling dialog.
    key_until Tab 'List with' 60 && keys Down Return
    quiet
    for _ in $(seq 10); do keys Tab; done
    keys Escape
    back
}
walk_log() {
    # Back from AlarmCenter's list, its fewest stops from the bar.
    module 'LOG' shift+Tab
    # The client's own log has its user's login from this start.
    key_until Tab 'Keyword' 30 && xdotool type --delay 100 Login && keys Return
    quiet
    key_until Tab 'table' 10 && keys Down Down Right
}
walk_settings() {
    # Settings > System Config, the menu's first item.
    menu s
    keys Return
    quiet
    for _ in $(seq 16); do keys Tab; done
    keys Escape
    back
}

# Twenty alarms raised, then AlarmCenter's list: its count, End and Home,
# an alarm handled (Enter on its row, "Handled", Confirm) and read again;
# batch handling: a row ticked by Space and off again, "All" partly ticked.
walk_alarmlist() {
    for _ in $(seq 20); do
        menu m
        keys Right Return
    done
    quiet
    module 'AlarmCenter'
    key_until Tab 'List with' 30 && keys End Home Down
    keys Return
    quiet
    key_until Tab 'Handled' 14 && keys space
    key_until Tab 'Confirm' 14 && keys space
    quiet
    back
    keys Up Down
    # Batch handling, from the list: Shift+Tab to its button, then back.
    key_until shift+Tab 'Handle In Batch' 4 && keys space
    key_until Tab 'List with' 4 && keys Down space space space
    key_until Tab 'All' 4
    key_until Tab 'Cancel' 4 && keys space
}
# What each outcome of a job makes Orca say, a step each: System Config
# saved by Apply, Time Settings saved, an alarm scheme saved in Event Config,
# the client log searched, exported, and exported where no file can be
# written.
walk_outcomes() {
    step 'Settings > System Config, Shift+Tab to Apply, Space' \
        "menu s && keys Return && quiet && key_until shift+Tab 'Apply' 6 && keys space"
    step 'Escape' 'keys Escape; back'
    step 'Device Config, Device List, Down, Enter, Tab to Time Settings, Space' \
        "module 'Device Config' && key_until Tab 'Device List' 10 && keys Down Return &&
         key_until Tab 'Time Settings push button' 30 && keys space"
    step 'Time Settings: Tab to Save, Space' "key_until Tab 'Save push button' 30 && keys space"
    back
    step 'Event Config, device tree, Down Down Down Enter' \
        "module 'Event Config' && key_until Tab 'Device tree' 6 && keys Down Down Down Return"
    step 'Event Config: Tab to Save, Space' "key_until Tab 'Save push button' 30 && keys space"
    step 'LOG, Tab to Search, Space' "module 'LOG' shift+Tab && key_until Tab 'Search' 30 && keys space"
    step 'Tab to Export, Space' "key_until Tab 'Export' 30 && keys space"
    step 'a file name typed, Enter' "xdotool type --delay 50 '$work/client-log.xlsx' && keys Return"
    back
    step 'Tab to Export, Space' "key_until Tab 'Export' 30 && keys space"
    step 'a file name where none can be written, Enter' \
        "xdotool type --delay 50 /proc/client-log.xlsx && keys Return"
    step 'OK' 'keys Return'
    back
    # A folder with room, and a file type the export does not write.
    step 'Tab to Export, Space' "key_until Tab 'Export' 30 && keys space"
    step 'a file name the export cannot write, Enter' \
        "xdotool type --delay 50 '$work/client-log.txt' && keys Return"
    walk_printed=1
}

# Waits until Orca has said what matches the pattern (an extended regular
# expression) since the walk began, 10 s at most.
said() {
    for _ in $(seq 100); do grep -Eq "$1" "$speech_log" && return 0; sleep 0.1; done
    return 1
}
# Waits until Orca has said what matches the pattern since the job began
# (job below), 10 s at most.
job_from=""
heard() {
    local said
    for _ in $(seq 100); do
        said="$(spoken_since "$job_from" | grep -E "$1" | tail -n1)"
        [[ -n "$said" ]] && { job_words="$said"; return 0; }
        sleep 0.1
    done
    return 1
}
# The keys a job takes, counted from the page's tab on the main window's tab
# bar (the menu's for System Config): a line "[keys] <job>: <count>" each.
job() {
    local name="$1" from=$presses
    shift
    job_from=$(lines)
    job_words=""
    if eval "$*"; then
        echo "  [keys] $name: $((presses - from))"
    else
        echo "  [keys] $name: not done ($((presses - from)) keys pressed)"
    fi
    quiet
    [[ -n "$job_words" ]] || job_words="$(spoken_since "$job_from" | tail -n 3 | tr '\n' ' ')"
    echo "  [said] $job_words"
}
# Keeps Orca's last words so far as the job's result (before a check's keys).
result() { quiet 1; job_words="$(spoken_since "$job_from" | tail -n 3 | tr '\n' ' ')"; }
# A check after a job: keys that the job does not count, then what Orca
# said since the job began matched against the pattern.
check() {
    local pattern="$1" saved=$presses
    shift
    result
    keys "$@"
    presses=$saved
    heard "$pattern"
}
# The statistics' count of unhandled alarms ("Unhandled event (N)"), read by
# keys no job counts (from AlarmCenter's tab: Tab, Space, Escape); with a
# number, true when the count fell by that many since it was last read.
unhandled=""
# shellcheck disable=SC2120 # given a count in the job lines that eval runs
unhandled_fell() {
    local saved=$presses was=$unhandled from
    [[ -n "$job_from" && -z "$job_words" ]] && result
    module 'AlarmCenter' shift+Tab || return 1
    from=$(lines)
    key_until Tab 'Total number of events' 60 && keys space || return 1
    quiet
    unhandled=$(spoken_since "$from" | sed -n 's/.*Unhandled event (\([0-9]*\)).*/\1/p' | tail -n1)
    keys Escape
    back
    presses=$saved
    [[ -n "$unhandled" ]] || return 1
    [[ $# -eq 0 ]] && return 0
    echo "  [check] unhandled alarms: $was, then $unhandled"
    (( unhandled == was - $1 ))
}
walk_jobs() {
    # Alarms for AlarmCenter's jobs (Simulation > Alarms > Raise an Alarm
    # Now), raised before any job is counted.
    for _ in 1 2 3; do
        menu m
        keys Right Return
    done
    quiet
    jobs_home
    jobs_device
    jobs_settings
    jobs_alarm
    jobs_log
    walk_eventjob
}
# The jobs walk's parts alone.
walk_homejobs() { jobs_home; }
walk_settingsjobs() { jobs_settings; }
walk_devicejobs() { jobs_device; }
# The home page's tiles, each opening its module's page.
jobs_home() {
    # Orca says nothing when a tile opens its page: the check's Tab reads
    # the page's first control.
    module 'Hubwise Solution'
    job 'Home page: the "Alarm Center" tile' \
        "key_until Tab 'Alarm Center push button' 3 && keys space && check 'Total number of events|Next Page' Tab"
    module 'Hubwise Solution' shift+Tab
    job 'Home page: the "Event Config" tile' \
        "key_until Tab 'Event Config push button' 3 && keys space && check 'Search text' Tab"
}
jobs_device() {
    module 'Device Config'
    # Enter in the panel presses its default button, Save.
    job 'Time Settings: open from the Device List, a time zone, Save' \
        "key_until Tab 'Device List' 10 && keys Down Return &&
         key_until Tab 'Time Settings push button' 30 && keys space && quiet &&
         key_until Tab 'Time Zone' 30 && keys Down Return && heard successful"
    shut
    # Controller-1 has the network panels; once a device is chosen the
    # Device List is Shift+Tab from the bar, and Shift+Tab from the list
    # reaches the last of the panels' buttons first.
    module 'Device Config' shift+Tab
    # The panel opens on its DHCP switch; "Get DNS Server Automatically",
    # enabled with DHCP, follows the address fields (passed over while DHCP
    # is on), before the DNS servers' fields. Enter on a switch presses the
    # panel's default button, Save.
    job 'IP Config: Controller-1 chosen, the panel opened, DHCP on, DNS automatic, Save' \
        "key_until shift+Tab 'Device List' 4 && key_until Down 'Controller-1' 8 && keys Return &&
         key_until shift+Tab 'IP Config push button' 8 && keys space && quiet && keys space &&
         key_until Tab 'Get DNS Server Automatically' 16 && keys space Return && heard 'net config success'"
    shut
    module 'Device Config' shift+Tab
    # Controller-1 stays chosen. Shift+Tab goes from the bar to the Device
    # List, Shift+F6 from there to the header's management group, on the
    # button last used there ("IP Config", pressed by the job before), and
    # Firewall is the one before it. The panel opens on its switch, and F6
    # goes from there to the rules' Add. The rule dialog opens on the
    # address, whose dots move from part to part; Enter on "All Device Port"
    # presses OK, the keyboard is then on the rule added, and Enter there
    # saves.
    job 'Firewall (Controller-1 chosen): on, a rule added (10.1.2.3, all ports), Save' \
        "key_until shift+Tab 'Device List' 4 && keys shift+F6 && reach shift+Tab 'Firewall push button' 2 &&
         keys space && quiet && keys space &&
         key_until F6 'Add push button' 2 && keys space && heard 'part 1 of 4' && quiet &&
         xdotool type --delay 100 10.1.2.3 && key_until Tab 'All Device Port' 6 && keys space Return &&
         heard '10.1.2.3, port' && quiet && keys Return && heard 'fire wall config Info successful'"
    shut
    module 'Device Config' shift+Tab
    job 'Web page: Camera-6 chosen, "Open in Its Own Window"' \
        "key_until shift+Tab 'Device List' 4 && key_until Down 'Camera-6' 16 && keys Return &&
         key_until Tab 'Open in Its Own Window' 10 && keys space && quiet && result &&
         [[ \"\$(keyboard_at)\" == *Camera-6* ]]"
    shut
}
# Closes what a job left open (Escape while the keyboard is in a window other
# than the main one, a few times at most), then gives the main window the
# keyboard.
shut() {
    for _ in 1 2 3; do
        [[ "$(keyboard_at)" == Wardex* ]] && break
        keys Escape
    done
    back
}
jobs_settings() {
    # The event sound: Shift+Tab from the first section to the section
    # buttons on the left (push buttons, "Event Config" the third), Space
    # on "Event Config" (the keyboard goes to its event type), Tab to Browse;
    # the first event type's sound chosen from the sound folder (its file
    # dialog opens there); Enter in the dialog, Enter (Apply).
    job 'System Config: an event type'"'"'s alarm sound chosen (chime.wav), OK' \
        "menu s && keys Return && quiet && key_until shift+Tab 'Event Config push button' 8 &&
         keys space && quiet && key_until Tab 'Browse push button' 8 && keys space && quiet &&
         xdotool type --delay 100 chime.wav && keys Return && quiet &&
         keys Return && heard 'saved successfully'"
    close_settings
    # Enter in the language box applies (Apply is the dialog's default; the
    # section buttons stand between the first section and Apply for
    # Shift+Tab); the restart question opens on No.
    job 'System Config: open, the language switched, Apply, No to the restart question' \
        "menu s && keys Return && quiet && key_until Tab 'Language' 40 && keys Down Return &&
         heard 'restart switch' && keys space"
    close_settings
}
# Closes System Config where a job left it open: Escape, and Yes to
# "Quit without saving?" (asked while the restart a change needs is pending).
close_settings() {
    local from
    from=$(lines)
    keys Escape
    if grep -q 'Quit without saving' <<<"$(spoken_since "$from")"; then
        key_until shift+Tab 'Yes push button' 2 && keys space
    fi
    shut
}
jobs_alarm() {
    module 'AlarmCenter'
    job 'AlarmCenter: the statistics opened' \
        "key_until Tab 'Total number of events' 60 && keys space && heard 'Unhandled event'"
    keys Escape
    back
    # The check after each handling reads the statistics' count of
    # unhandled alarms.
    unhandled_fell
    module 'AlarmCenter' shift+Tab
    job 'AlarmCenter: an alarm handled (its row, Enter, Handled, Confirm)' "handle_one && unhandled_fell 1"
    module 'AlarmCenter' shift+Tab
    job 'AlarmCenter: alarms handled in batch (two rows ticked, Handle, Handled, Confirm)' \
        "handle_batch && unhandled_fell 2"
    # The batch bar closed (Cancel), as the page opens.
    module 'AlarmCenter' shift+Tab
    key_until shift+Tab 'Cancel push button' 4 && keys space
    module 'AlarmCenter' shift+Tab
    # Space on an empty pane opens its Device Tree, the keyboard in the
    # tree; Enter on a camera puts it in the pane.
    job 'AlarmCenter: a camera put in a live-view pane' \
        "key_until shift+Tab 'Video window 1' 60 && keys space && quiet &&
         key_until Right 'Camera 1' 4 && keys Return && heard 'Video window 1, Camera'"
    back
}
# AlarmCenter's handling jobs, from the page's tab. The handling dialog
# opens on the handler; its state, preset to Unhandled, comes before it;
# Enter confirms. What Orca says after the confirming key is the job's
# result (confirmed below).
handle_one() {
    key_until shift+Tab 'List with' 4 && keys Down Return && quiet &&
        key_until shift+Tab 'Unhandled' 12 && key_until Left '^Handled' 3 && confirmed Return
}
# Two rows ticked in batch handling. Where a step's key already took the
# keyboard where the next step begins (the list once "Handle In Batch" is
# pressed, the dialog's state once it opens), that step needs no key.
handle_batch() {
    key_until shift+Tab 'Handle In Batch' 6 && keys space && reach Tab 'List with' 4 &&
        keys Down space Down space && key_until Tab 'Handle push button' 6 && keys space && quiet &&
        reach shift+Tab 'radio button' 12 && key_until Left '^Handled' 3 && confirmed Return
}
# The handling dialog confirmed at once, its state as preset (Unhandled):
# nothing is stored, and the notice says so.
handle_nothing() {
    key_until shift+Tab 'List with' 4 && keys Down Return && quiet && confirmed Return
}
# Presses the confirming key; everything Orca says after it (its echo left
# out) is the job's result.
confirmed() {
    local from
    from=$(lines)
    keys "$1"
    quiet
    job_words="$(spoken_since "$from" | grep -v '^[a-z ]* *$' | tr '\n' ' ')"
    [[ -n "$job_words" ]] || job_words="(nothing)"
}
# Like key_until, but no key when what Orca said after the last key already
# matches.
reach() {
    grep -Eq "$2" <<<"$(spoken_since "$last_from")" && return 0
    key_until "$@"
}
# AlarmCenter's handling jobs alone, each with all Orca said after its
# confirming key: an alarm handled, two in batch, one confirmed as preset.
walk_handling() {
    for _ in 1 2 3 4 5; do
        menu m
        keys Right Return
    done
    quiet
    module 'AlarmCenter'
    job 'AlarmCenter: an alarm handled (its row, Enter, Handled, Confirm)' handle_one
    back
    module 'AlarmCenter' shift+Tab
    job 'AlarmCenter: alarms handled in batch (two rows ticked, Handle, Handled, Confirm)' handle_batch
    back
    module 'AlarmCenter' shift+Tab
    key_until shift+Tab 'Cancel push button' 4 && keys space
    module 'AlarmCenter' shift+Tab
    job 'AlarmCenter: an alarm confirmed as preset (its row, Enter, Enter): nothing stored' handle_nothing
    back
    walk_printed=1
}
jobs_log() {
    module 'LOG'
    job 'LOG: a search (Search)' "key_until Tab 'Search push button' 12 && keys space && heard 'A total of'"
    module 'LOG' shift+Tab
    job 'LOG: the rows exported to a file (a name typed)' \
        "key_until shift+Tab 'Export push button' 12 && keys space && quiet &&
         xdotool type --delay 50 '$work/jobs-log.xlsx' && keys Return && heard 'Export successfully'"
    back
}

# F6 (or Shift+F6: the key given), n times; each press's words printed,
# "  [F6] <words>", the last ones kept in region_words.
region_words=''
region_keys() {
    local from
    for _ in $(seq "$2"); do
        from=$(lines)
        keys "$1"
        for _ in $(seq 15); do [[ -n "$(spoken_since "$from")" ]] && break; sleep 0.1; done
        quiet 1
        region_words="$(spoken_since "$from" | tr '\n' ' ')"
        echo "  [$1] ${region_words:-(nothing)}"
    done
    [[ -n "$region_words" ]]
}
# Enter where a job ends: "Save", the page's default button; true once
# the schemes' file has been written.
enter_saves() {
    local file="$work/app/Conf/User/AlarmScheme.json" was
    was="$(stat -c %Y.%s "$file" 2>/dev/null || echo none)"
    keys Return
    until_there '[[ "$(stat -c %Y.%s "$file" 2>/dev/null || echo none)" != "$was" ]]' ||
        { echo "  (orca-walk: Enter stored nothing)"; return 1; }
}
# Space, then Enter on the question box it opened, if it opened one (the
# scheme's switch is off: "Do you want to enable it right now?", Enter: No).
space_answering() {
    local from
    from=$(lines)
    keys space
    grep -q 'enable it right now' <<<"$(spoken_since "$from")" && { keys Return; back; }
    return 0
}
# From where F6 put the keyboard in the tabs' part (a tab, or a control of
# the tab shown or "Copy to", where the part last had it) to the Notify tab:
# back to the tab bar, then Left.
to_notify() {
    grep -q 'Notify' <<<"$region_words" && return 0
    if ! grep -q 'radio button' <<<"$region_words"; then
        local from
        from=$(lines)
        key_until shift+Tab 'radio button' 16 || return 1
        grep -q 'Notify' <<<"$(spoken_since "$from")" && return 0
    fi
    key_until Left 'Notify' 4
}
eventjob_bytab() {
    module 'Event Config'
    job 'Event Config by Tab: a camera, an alarm output ticked, Save' \
        "key_until Tab 'Device tree' 6 && key_until c 'Camera 1' 8 &&
         key_until Tab 'Notify' 12 && key_until Right 'Alarm Output' 6 &&
         key_until Tab 'Alarm Output tree' 6 && key_until a 'Alarm Output 1' 8 && keys space && enter_saves"
    module 'Event Config'
    job 'Event Config by Tab: a camera, a notice ticked (Alarm Sound), Save' \
        "key_until Tab 'Device tree' 6 && key_until c 'Camera 2' 8 &&
         key_until Tab 'Alarm Output' 12 && key_until Left 'Notify' 4 && key_until Tab 'Alarm Sound' 4 &&
         space_answering && enter_saves"
}
# The same jobs with F6 and Shift+F6, on the cameras given: Camera 1 and
# Camera 2 on a page where no job was done yet; after the jobs by Tab,
# Camera 3 and Camera 4 (C goes on from the row the tree was left on). F6
# goes back to the control a part last had (after the jobs by Tab, "Alarm
# Sound" in the tabs' part, from which Shift+Tab goes back to the tabs);
# then Shift+F6 round the page from the device tree.
eventf6_cameras=(1 2)
walk_eventf6() {
    local output="${eventf6_cameras[0]}" sound="${eventf6_cameras[1]}"
    module 'Event Config'
    job 'Event Config with F6: a camera, an alarm output ticked, Save' \
        "key_until Tab 'Device tree' 6 && key_until c 'Camera $output' 8 &&
         region_keys F6 2 && to_notify &&
         key_until Right 'Alarm Output' 6 && key_until Tab 'Alarm Output tree' 6 &&
         key_until a 'Alarm Output 1' 8 && keys space && enter_saves"
    module 'Event Config'
    job 'Event Config with F6: a camera, a notice ticked (Alarm Sound), Save' \
        "key_until Tab 'Device tree' 6 && key_until c 'Camera $sound' 8 &&
         region_keys F6 2 && to_notify && key_until Tab 'Alarm Sound' 4 &&
         space_answering && enter_saves"
    module 'Event Config'
    key_until Tab 'Device tree' 6
    region_keys shift+F6 4 || true
    walk_printed=1
}
walk_eventjob() {
    eventjob_bytab
    eventf6_cameras=(3 4)
    walk_eventf6
}

# Event Config's Alarm Output: an output ticked by Space in its tree, Tab
# to "Auto Open" and Space; back in the tree Space twice (unticked, ticked
# again: a new link, "Auto Open" on), Tab to "Auto Open" and Space twice.
walk_autoopen() {
    step 'Event Config, the device tree to Camera 1, Enter' \
        "module 'Event Config' && key_until Tab 'Device tree' 6 && key_until Down 'Camera 1' 8 && keys Return"
    step 'Tab to the tabs, Right to Alarm Output' "key_until Tab 'Notify' 12 && key_until Right 'Alarm Output' 6"
    step 'Tab to the outputs, Down to Alarm Output 1, Space' \
        "key_until Tab 'Alarm Output tree' 6 && key_until Down 'Alarm Output 1' 8 && keys space"
    step 'Tab to Auto Open' "key_until Tab 'Auto Open' 6"
    step 'Space' 'keys space'
    # The output unticked and ticked again: a new link, Auto Open on.
    step 'Shift+Tab to the outputs, Space, Space' "key_until shift+Tab 'Alarm Output tree' 4 && keys space space"
    step 'Tab to Auto Open' "key_until Tab 'Auto Open' 6"
    step 'Space' 'keys space'
    step 'Space' 'keys space'
    walk_printed=1
}

# The processor time the client and Orca spend on keys that move in Event
# Config's device tree (Down, Up, 10 times each): where a reader's delay
# after such a key goes.
cpu_seconds() { awk '{ printf "%.2f", ($14 + $15) / 100 }' "/proc/$1/stat"; }
walk_treecpu() {
    local client="$client_pid"
    module 'Event Config'
    key_until Tab 'Device tree' 6
    keys Home Down Right Home
    quiet
    local c0 o0
    c0=$(cpu_seconds "$client")
    o0=$(cpu_seconds "$orca_pid")
    for _ in $(seq 10); do timed 'tree Down' Down; timed 'tree Up' Up; done
    echo "  [cpu] 20 keys: client $(awk -v a="$c0" -v b="$(cpu_seconds "$client")" 'BEGIN { print b - a }') s," \
        "Orca $(awk -v a="$o0" -v b="$(cpu_seconds "$orca_pid")" 'BEGIN { print b - a }') s"
    walk_printed=1
}

# How long Orca takes to begin speaking after the keys that move and choose
# in Event Config's device tree, and in AlarmCenter's list and its handling
# dialog: each key several times (ORCA_WALK_ROUNDS, default 3), a line
# "[time] <what>: <seconds> s: <words>" each.
timed() {
    local label="$1" key="$2" from pressed size
    from=$(lines)
    size=$(wc -c <"$speech_log")
    pressed=$(date +%s.%N)
    xdotool key "$key"
    for _ in $(seq 50); do (( $(wc -c <"$speech_log") != size )) && break; sleep 0.1; done
    quiet 1
    took "$label" "$from" "$pressed"
}
# The rows of the shown tree named "Device" of the application named $1, as
# a reader finds them (its table's cells of column 0): a line "<name>|<opens>
# <open> <ticks>" each.
tree_rows() {
    /usr/bin/python3 - "$1" <<'ROWS' 2>&1
import sys
import pyatspi

def tree_in(node, depth=0):
    try:
        if depth > 40 or not node.getState().contains(pyatspi.STATE_SHOWING):
            return None
        if node.getRole() == pyatspi.ROLE_TREE and node.name == "Device":
            return node
        for i in range(node.childCount):
            found = tree_in(node.getChildAtIndex(i), depth + 1)
            if found is not None:
                return found
    except Exception:
        pass
    return None

for app in pyatspi.Registry.getDesktop(0):
    if app is None or app.name != sys.argv[1]:
        continue
    for i in range(app.childCount):
        tree = tree_in(app.getChildAtIndex(i))
        if tree is None:
            continue
        table = tree.queryTable()
        print("columns %d" % table.nColumns)
        for row in range(table.nRows):
            cell = table.getAccessibleAt(row, 0)
            state = cell.getState()
            print("%s|%s" % (cell.name, " ".join(word for word, bit in (
                ("opens", pyatspi.STATE_EXPANDABLE), ("open", pyatspi.STATE_EXPANDED),
                ("ticks", pyatspi.STATE_CHECKABLE)) if state.contains(bit))))
        sys.exit(0)
print("no tree")
ROWS
}
# Whether the plain tree has the shape of the client's device tree as a
# reader finds them (the same columns, rows, names, and rows that open and
# are open): a line "[shape] ..." either way.
same_shape() {
    local ours plain
    ours="$(tree_rows WardexLite)"
    plain="$(tree_rows PlainDialog)"
    if [[ "$ours" == "$plain" ]]; then
        echo "  [shape] both trees: $(head -n1 <<<"$ours"), $(($(wc -l <<<"$ours") - 1)) rows" \
            "($(grep -c '|opens open' <<<"$ours") of them open), the same names and states"
    else
        echo "  [shape] the trees differ (< the client's, > the plain one's):"
        diff <(echo "$ours") <(echo "$plain") | grep '^[<>]' | sed 's/^/    /' || true
    fi
}
# The keys the walk times in a device tree, each "<key>|<label>": the
# client's (Enter and F6 besides) and the plain tree's, which has neither
# (its keys go to the same rows under the same labels). Moving: from the
# row of Camera 1, Home, Down and Right back to it, End between. Leaving: a
# typed letter moves to the next row of that letter; a key out of the tree
# (F6 to the categories, Tab) shows the schemes of the row it leaves, of a
# source of another kind (a recorder after a camera, a camera after a
# recorder) or of the same kind; back into the tree by Shift+F6 and
# Shift+Tab (not timed). Camera 1 is the row shown as they begin.
# shellcheck disable=SC2034 # read by name (tree_timed)
ours_moving=('Home|tree Home' 'Down|tree Down to Recorder-1' 'Right|tree Right to Camera 1'
    'Down|tree Down to Camera 2' 'End|tree End' 'Home|tree Home' 'Down|tree Down to Recorder-1'
    'Return|tree Enter on Recorder-1' 'Right|tree Right to Camera 1' 'Return|tree Enter on Camera 1')
# shellcheck disable=SC2034 # read by name (tree_timed)
plain_moving=('Home|tree Home' 'Down|tree Down to Recorder-1' 'Right|tree Right to Camera 1'
    'Down|tree Down to Camera 2' 'End|tree End' 'Home|tree Home' 'Down|tree Down to Recorder-1'
    'Right|tree Right to Camera 1')
# shellcheck disable=SC2034 # read by name (tree_timed)
ours_leaving=('r|tree letter r (Recorder-1)' 'F6|tree F6 out onto a recorder (a camera shown)' 'shift+F6|'
    'c|tree letter c (Camera 1)' 'F6|tree F6 out onto a camera (a recorder shown)' 'shift+F6|'
    'Down|tree Down (Camera 2)' 'F6|tree F6 out onto a camera (a camera shown)' 'shift+F6|'
    'r|tree letter r (Recorder-1)' 'Tab|tree Tab out of Recorder-1 (a camera shown)' 'shift+Tab|'
    'c|tree letter c (Camera 1)' 'Tab|tree Tab out of Camera 1 (a recorder shown)' 'shift+Tab|')
# shellcheck disable=SC2034 # read by name (tree_timed)
plain_leaving=('r|tree letter r (Recorder-1)' 'c|tree letter c (Camera 1)' 'Down|tree Down (Camera 2)'
    'r|tree letter r (Recorder-1)' 'Tab|tree Tab out of Recorder-1' 'shift+Tab|'
    'c|tree letter c (Camera 1)' 'Tab|tree Tab out of Camera 1' 'shift+Tab|')
# One tree's keys (the array named), timed, then Orca's silence.
tree_timed() {
    local -n steps="$1"
    keys_timed "${steps[@]}"
    quiet
}
# Both trees' keys of a list (moving or leaving), the client's first in
# odd rounds, the plain tree's in even ones.
trees_timed() {
    local round="$1" list="$2" side
    local sides=(ours plain)
    (( round % 2 == 0 )) && sides=(plain ours)
    for side in "${sides[@]}"; do
        times_of="$side"
        if [[ $side == ours ]]; then to_window "$window"; else to_window "$plain_tree"; fi
        tree_timed "${side}_$list"
    done
    times_of=""
}
# The figures of both trees side by side, a line per label: the mean of
# the rounds' seconds (their least and most), and the calls on the bus of
# the watched round.
trees_table() {
    echo "  [table] key: the client's tree | the plain Qt tree (mean of the rounds, least-most; calls before the first word/in all)"
    awk -F'|' '
        { key = $2; sub(/ \(an? [a-z]+ shown\)$/, "", key) }
        FILENAME ~ /times/ { if (!(key in seen)) { seen[key] = 1; order[++n] = key }
                             k = $1 SUBSEP key; sum[k] += $3; count[k]++
                             if (!(k in low) || $3 < low[k]) low[k] = $3
                             if (!(k in high) || $3 > high[k]) high[k] = $3 }
        FILENAME ~ /calls/ { calls[$1 SUBSEP key] = $3 "/" $4 }
        function figure(side, key,   k) {
            k = side SUBSEP key
            if (!(k in count)) return "-"
            return sprintf("%.2f s (%.2f-%.2f)%s", sum[k] / count[k], low[k], high[k],
                           (k in calls) ? ", " calls[k] " calls" : "")
        }
        END { for (i = 1; i <= n; i++)
                  printf "  [table] %s: %s | %s\n", order[i], figure("ours", order[i]), figure("plain", order[i]) }
    ' "$work/tree-times.txt" "$work/tree-calls.txt"
}
# The Event Config keys of the delays walk alone, and the same keys in a
# plain Qt tree of the same shape (PlainDialog --tree) beside it, round
# by round; then a round of each with the accessibility bus watched, and
# the figures side by side.
plain_tree=""
walk_eventdelays() {
    local rounds="${ORCA_WALK_ROUNDS:-3}" round
    plain_dialog '^Plain Qt tree dialog$' tree --tree || return 1
    plain_tree="$plain_shown"
    : >"$work/tree-times.txt"
    : >"$work/tree-calls.txt"
    to_window "$window"
    module 'Event Config'
    key_until Tab 'Device tree' 6
    # Both trees on Camera 1 (Recorder-1 open).
    keys Home Down Right
    to_window "$plain_tree"
    keys Home Down Right
    same_shape
    for round in $(seq "$rounds"); do trees_timed "$round" moving; done
    for round in $(seq "$rounds"); do trees_timed "$round" leaving; done
    watch_calls
    trees_timed 1 moving
    trees_timed 1 leaving
    calls_log=""
    trees_table
    to_window "$window"
    walk_printed=1
}
# Raises alarms (Simulation > Alarms > Raise an Alarm Now), as many as
# given, then takes the keyboard to AlarmCenter's list: the page's last Tab
# stop, one Shift+Tab from its tab. An empty list is read "list.".
alarms_listed() {
    for _ in $(seq "$1"); do
        menu m
        keys Right Return
    done
    quiet
    module 'AlarmCenter'
    key_until shift+Tab 'List with|^list\.' 4
}
walk_delays() {
    local rounds="${ORCA_WALK_ROUNDS:-3}"
    walk_eventdelays
    alarms_listed 6
    for _ in $(seq "$rounds"); do
        keys Home
        timed 'alarm list Down' Down
        timed 'alarm list Down' Down
        timed 'alarm list Enter (handling dialog)' Return
        quiet
        keys Escape
        back
        quiet
    done
    # For comparison, keys among plain Qt controls: Tab through System
    # Config's first check boxes, buttons and combo boxes.
    menu s
    keys Return
    quiet
    for _ in $(seq "$rounds"); do
        for _ in 1 2 3 4; do timed 'reference: Tab in System Config' Tab; done
    done
    keys Escape
    back
    walk_printed=1
}

# Enter on an alarm of AlarmCenter's list, which opens its handling
# dialog, beside Enter in a plain Qt list whose dialog is of the same kind
# (PlainDialog --handling), round by round; each Enter timed to Orca's first
# words and to the dialog's name ("Handle dialog"), then what Orca said, and
# Escape back to the list.
handling_timed() {
    local label="$1" from pressed size named at=0 name_at=""
    from=$(lines)
    size=$(wc -c <"$speech_log")
    [[ -n "$calls_log" ]] && at=$(wc -l <"$calls_log")
    pressed=$(date +%s.%N)
    xdotool key Return
    for _ in $(seq 50); do (( $(wc -c <"$speech_log") != size )) && break; sleep 0.1; done
    quiet
    took "$label" "$from" "$pressed"
    # The first line of the dialog's name, dated as first_words dates one.
    named="$(sed -n "$(( from + 1 )),\$p" "$speech_log" | grep 'Queueing message' | sed 's/<[^>]*>//g' |
        grep 'Queueing message |Handle dialog' | head -n1 | sed -n 's/^\[\(.*\) : \([0-9]*\)\].*$/\1|\2/p')"
    if [[ -n "$named" ]]; then
        name_at="$(awk -v s="$(date -d "${named%%|*}" +%s)" -v u="$((10#${named#*|}))" -v p="$pressed" \
            'BEGIN { t = s + u / 1e6; if (t < p) t += 1; printf "%.6f", t }')"
        awk -v t="$name_at" -v p="$pressed" -v k="$label" \
            'BEGIN { printf "  [time] %s, to the dialog'"'"'s name: %.2f s\n", k, t - p }'
    fi
    # With the bus watched, the calls on it before the dialog's name.
    if [[ -n "$calls_log" && -n "$name_at" ]]; then
        sed -n "$((at + 1)),\$p" "$calls_log" | awk -v p="$pressed" -v f="$name_at" -v k="$label" '
            $1 == "mc" && $2 >= p { all++; if ($2 < f) before++ }
            END { printf "  [calls] %s: %d calls before the dialog'"'"'s name, %d in all\n", k, before, all }'
    fi
    spoken_since "$from" | sed 's/^/    /'
}
# One round: the client's dialog, then the plain one.
handling_round() {
    to_window "$window"
    keys Home
    handling_timed 'AlarmCenter: Enter on an alarm (handling dialog)'
    keys Escape
    back
    to_window "$plain_list"
    keys Home
    handling_timed 'plain Qt: Enter on an alarm (handling dialog)'
    keys Escape
}
plain_list=""
walk_handlingdelay() {
    local rounds="${ORCA_WALK_ROUNDS:-3}"
    plain_dialog '^Plain Qt alarm list$' handling --handling || return 1
    plain_list="$plain_shown"
    to_window "$window"
    alarms_listed 6
    for _ in $(seq "$rounds"); do handling_round; done
    # A last round with the bus watched.
    watch_calls
    handling_round
    calls_log=""
    to_window "$window"
    walk_printed=1
}

# Orca's messages since a line of the log that match a pattern (an extended
# regular expression), each "<seconds after the key>|<words>", dated as
# first_words dates them, for the key pressed at a time of date +%s.%N.
words_after() {
    sed -n "$(( $1 + 1 )),\$p" "$speech_log" | grep 'Queueing message' |
        sed -n 's/^\[\(.*\) : \([0-9]*\)\].*Queueing message |\(.*\)| with priority.*$/\1|\2|\3/p' |
        sed 's/<[^>]*>//g' | while IFS='|' read -r when micro words; do
            grep -Eq "$3" <<<"$words" || continue
            awk -v s="$(date -d "$when" +%s)" -v u="$((10#$micro))" -v p="$2" -v w="$words" \
                'BEGIN { t = s + u / 1e6; if (t < p) t += 1; printf "%.2f|%s\n", t - p, w }'
        done
}
# Presses a key and waits (10 s at most) until Orca says what matches the
# pattern; a line "[time] <label>: <seconds> s: <words>" for the first such
# message (its echo of the key left out), then all Orca said.
news_timed() {
    local label="$1" pattern="$2" key="$3" from pressed first=""
    from=$(lines)
    pressed=$(date +%s.%N)
    xdotool key "$key"
    presses=$((presses + 1))
    for _ in $(seq 100); do
        first="$(words_after "$from" "$pressed" "$pattern" | grep -Ev '^[^|]*\|([a-z ]+|F[0-9]+) $' | head -n1)"
        [[ -n "$first" ]] && break
        sleep 0.1
    done
    quiet
    if [[ -n "$first" ]]; then
        echo "  [time] $label: ${first%%|*} s: ${first#*|} (load $(cut -d' ' -f1-3 /proc/loadavg))"
    else
        echo "  [time] $label: nothing matching /$pattern/ within 10 s (load $(cut -d' ' -f1-3 /proc/loadavg))"
    fi
    spoken_since "$from" | sed 's/^/    /'
}
# A camera put in the first pane and closed again, from the pane's Tab stop:
# Space opens its Device Tree with the keyboard in the tree, Right opens
# Recorder-1 and goes to "Camera 1" (its first camera), Enter shows it in the pane (which has
# the keyboard again), End goes to the last of the pane's tools, Close,
# where Space closes the camera (timed).
pane_closed() {
    local from
    from=$(lines)
    keys space
    quiet
    grep -q 'Device tree\.' <<<"$(spoken_since "$from")" || key_until Tab 'Device tree' 4 || return 1
    # The tree keeps its row: "Camera 1" again from the second time on,
    # where Right does nothing and Left goes back to Recorder-1.
    key_until Right 'Camera 1' 2 || { keys Left && key_until Right 'Camera 1' 2; } || return 1
    from=$(lines)
    keys Return
    quiet
    back
    grep -q 'Video window 1' <<<"$(spoken_since "$from")" || key_until Tab 'Video window 1' 16 || return 1
    key_until End 'Close, video window 1' 1 || key_until Right 'Close, video window 1' 10 || return 1
    news_timed "a pane's camera closed (Space on its Close tool), try $1" '.' space
}
walk_alarmnews() {
    local from pressed k round rounds="${ORCA_WALK_ROUNDS:-3}"
    alarms_listed 0
    for round in $(seq "$rounds"); do
        menu m
        keys Right
        news_timed "an alarm raised, the keyboard on the list, try $round" 'New alarm|new alarms' Return
    done
    # The storm: the generator on for 8 s, then off.
    menu m
    keys Right Down
    from=$(lines)
    pressed=$(date +%s.%N)
    xdotool key Return
    sleep 8
    # Off by keys that wait on no silence of Orca's: a storm tells a reader
    # something every second.
    xdotool keydown alt
    sleep 0.5
    xdotool key m
    xdotool keyup alt
    for k in Right Down Return; do
        sleep 1
        xdotool key "$k"
    done
    presses=$((presses + 4))
    quiet
    echo "  [storm] the generator on for 8 s; each telling, seconds after it was switched on (load $(cut -d' ' -f1-3 /proc/loadavg)):"
    words_after "$from" "$pressed" 'New alarm|new alarms' | sed 's/^/    /'
    # Batch mode: "All" ticked, then an alarm raised. "Handle In Batch" is
    # the Tab stop before the list; Space on it hands the keyboard to the
    # list, and the batch bar's "All" comes next.
    key_until shift+Tab 'Handle In Batch' 4 && keys space
    key_until Tab 'All check box' 4 && keys space
    menu m
    keys Right
    news_timed '"All" ticked, then an alarm raised' 'partially|mixed|half' Return
    # Cancel leaves the keyboard on the page's tab.
    key_until Tab 'Cancel push button' 4 && keys space
    # The alarm-type filter, the stop after "Hide the live view" (enabled
    # once an alarm has come; read by the label before it, "RealTime
    # Event:"): Shift+Tab back to it past the list, "Handle In Batch" and
    # Device; its list opened, a type unticked by Space (timed), ticked
    # again, closed.
    if key_until shift+Tab 'RealTime Event: combo box|Alarm Type' 8; then
        for round in $(seq "$rounds"); do
            # Alt+Down as a hand presses it (see menu): sent at once, an
            # Alt the client has after the Down opens the menu bar.
            menu Down
            keys Down
            news_timed "a type unticked in the alarm-type filter (Space), try $round" '.' space
            keys space Escape
        done
    fi
    # The split bar, a few stops before the filter: Shift+Tab past "Hide
    # the live view", the pane and Setting to a layout not shown, chosen by
    # Space (timed); then on to the next layout not shown.
    for round in $(seq "$rounds"); do
        key_until shift+Tab 'windows? check box not checked' 8 &&
            news_timed "a layout chosen on the split bar (Space), try $round" '.' space
    done
    # The first pane, Tab's stop after Setting.
    key_until Tab 'Video window 1' 8 &&
        for round in $(seq "$rounds"); do pane_closed "$round" || break; done
    walk_printed=1
}

# Tab in a dialog of plain Qt widgets beside Tab in the client's System
# Config and Time Settings, in turn: how long Orca takes to begin speaking
# after each, and (a last round, the accessibility bus watched) how many
# calls on the bus each Tab costs.
plain_windows=()
# Gives a window the keyboard.
to_window() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; quiet 1; }
# Keys timed (timed), each given as "<key>|<label>" (with no label, pressed
# untimed), with the calls on the bus each cost when the bus is watched
# (calls_log set; with times_of set, also kept as a line "<side>|<label>|
# <calls before the first word>|<in all>" of tree-calls.txt).
calls_log=""
keys_timed() {
    local step key label from pressed size at first
    for step in "$@"; do
        key="${step%%|*}"
        label="${step#*|}"
        if [[ -z "$label" ]]; then keys "$key"; continue; fi
        if [[ -z "$calls_log" ]]; then timed "$label" "$key"; continue; fi
        from=$(lines)
        size=$(wc -c <"$speech_log")
        at=$(wc -l <"$calls_log")
        pressed=$(date +%s.%N)
        xdotool key "$key"
        for _ in $(seq 50); do (( $(wc -c <"$speech_log") != size )) && break; sleep 0.1; done
        quiet 1
        took "$label" "$from" "$pressed"
        first="$(first_words "$from" "$pressed")"
        echo "$label|$pressed|${first%%|*}" >>"$work/atspi-tabs.txt"
        # dbus-monitor's profile lines: type, time, serial, sender, destination, ...
        sed -n "$((at + 1)),\$p" "$calls_log" | awk -v p="$pressed" -v f="${first%%|*}" -v k="$label" \
            -v s="$times_of" -v kept="$work/tree-calls.txt" '
            $1 == "mc" && $2 >= p { all++; if (f != "" && $2 < f) before++ }
            END { printf "  [calls] %s: %d calls before the first word, %d in all\n", k, before, all
                  if (s != "") printf "%s|%s|%d|%d\n", s, k, before, all >>kept }'
    done
}
# Watches the accessibility bus from now on (calls_log set): its calls,
# dbus-monitor's profile lines, in atspi-calls.log.
watch_calls() {
    calls_log="$work/atspi-calls.log"
    dbus-monitor --address "$address" --profile >"$calls_log" 2>"$work/dbus-monitor.err" &
    pids+=($!)
    until_there '[[ -s "$calls_log" ]]'
}
# Four Tabs timed under a label.
tabs_timed() { keys_timed "Tab|$1: Tab" "Tab|$1: Tab" "Tab|$1: Tab" "Tab|$1: Tab"; }
# The plain date and time dialog, from its combo box round to it again:
# Qt's date and time fields take Tab for their parts (year, month, day;
# hours, minutes, seconds), so a Tab goes into each field and two more
# through its parts.
plain_datetime_timed() {
    local field
    for field in date time; do
        keys_timed "Tab|plain Qt $field field: Tab into it" "Tab|plain Qt $field field: Tab to its next part" \
            "Tab|plain Qt $field field: Tab to its next part"
    done
    keys_timed 'Tab|plain Qt date and time dialog: Tab to a check box' \
        'Tab|plain Qt date and time dialog: Tab to a combo box'
}
# Time Settings from its first control, the date format: Tab to the time
# format, the time zone, the date and the time field, then Shift+Tab back
# to the date field and the time zone, and Tab into the fields again.
time_settings_timed() {
    keys_timed 'Tab|Time Settings: Tab to a combo box' 'Tab|Time Settings: Tab to a combo box' \
        'Tab|Time Settings: Tab to the date field' 'Tab|Time Settings: Tab to the time field' \
        'shift+Tab|Time Settings: Shift+Tab to the date field' 'shift+Tab|Time Settings: Shift+Tab to a combo box' \
        'Tab|Time Settings: Tab to the date field' 'Tab|Time Settings: Tab to the time field'
}
# The parts of a round, ORCA_WALK_TABDELAY (default all but menu): plain
# (the plain dialogs), datetime (the plain date and time dialog), menu (the
# plain main window's dialog opened from its menu), settings (System
# Config), time (Time Settings).
tabdelay_part() { [[ " ${ORCA_WALK_TABDELAY:-plain datetime settings time} " == *" $1 "* ]]; }
# One round: the plain dialogs, System Config (opened from the menu), Time
# Settings (opened from the Device List's first device).
tabdelay_round() {
    if tabdelay_part plain; then
        to_window "${plain_windows[0]}"
        tabs_timed 'plain Qt dialog'
        to_window "${plain_windows[1]}"
        tabs_timed 'plain Qt dialog, 10 sections'
        to_window "${plain_windows[2]}"
        tabs_timed 'plain Qt dialog, 10 sections, 122 fields'
    fi
    if tabdelay_part datetime; then
        to_window "${plain_windows[3]}"
        plain_datetime_timed
    fi
    if tabdelay_part menu; then
        to_window "${plain_windows[4]}"
        menu s
        keys Return
        quiet
        tabs_timed 'plain Qt main window, dialog of 10 sections from its menu'
        keys Escape
    fi
    back
    if tabdelay_part settings; then
        menu s
        keys Return
        quiet
        tabs_timed 'System Config'
        keys Escape
        back
    fi
    if tabdelay_part time; then
        key_until Tab 'Time Settings push button' 60 && keys space && quiet && time_settings_timed
        shut
    fi
}
# Runs the plain dialog (scripts/orca-walk/PlainDialog.cpp, built once a
# run) with the arguments after the first two, its output in
# plain-<second>.out, and waits for its window, whose title matches the
# first (an extended regular expression): plain_shown.
plain_shown=""
plain_dialog() {
    # shellcheck disable=SC2034 # read by the test that until_there evaluates
    local title="$1" out="$2"
    shift 2
    # shellcheck disable=SC2046 # pkg-config's flags, one word each
    [[ -x "$work/PlainDialog" ]] ||
        g++ -std=c++17 -O2 -fPIC -o "$work/PlainDialog" "$root/scripts/orca-walk/PlainDialog.cpp" \
            $(pkg-config --cflags --libs Qt5Widgets) ||
        { echo "  (orca-walk: the plain dialog did not build)"; return 1; }
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$work/PlainDialog" "$@" >"$work/plain-$out.out" 2>&1 &
    pids+=($!)
    plain_shown=""
    until_there 'plain_shown="$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1)"; [[ -n "$plain_shown" ]]' ||
        { echo "  (orca-walk: the plain dialog did not show)"; return 1; }
}
walk_tabdelay() {
    local rounds="${ORCA_WALK_ROUNDS:-3}"
    local size
    for size in 0/0 10/0 10/122 datetime menu; do
        case $size in
            datetime) plain_dialog '^Plain Qt date and time dialog$' datetime --datetime ;;
            # Started only when its part is walked (it is the last).
            menu) tabdelay_part menu || continue
                plain_dialog '^Plain Qt main window$' menu --menu --sections 10 ;;
            0/0) plain_dialog '^Plain Qt dialog$' 0-0 --sections 0 --fields 0 ;;
            */0) plain_dialog "^Plain Qt dialog, ${size%/*} sections\$" "${size/\//-}" --sections "${size%/*}" --fields 0 ;;
            *) plain_dialog "^Plain Qt dialog, ${size%/*} sections, ${size#*/} fields, one shown\$" "${size/\//-}" \
                --sections "${size%/*}" --fields "${size#*/}" ;;
        esac || return 1
        plain_windows+=("$plain_shown")
    done
    back
    module 'Device Config'
    key_until Tab 'Device List' 10 && keys Down Return
    key_until Tab 'Time Settings push button' 30 && keys space && quiet && shut
    for _ in $(seq "$rounds"); do tabdelay_round; done
    watch_calls
    tabdelay_round
    calls_log=""
    walk_printed=1
}

# The name of the window that has the X keyboard (its own, or the nearest
# named one it lies in).
keyboard_at() {
    local at name
    at="$(xdotool getwindowfocus -f 2>/dev/null || true)"
    for _ in $(seq 8); do
        [[ -n "$at" && "$at" != 0 && "$at" != 0x0 ]] || break
        name="$(xdotool getwindowname "$at" 2>/dev/null || true)"
        [[ -n "$name" ]] && { echo "$name"; return; }
        at="$(xwininfo -children -id "$at" 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')"
    done
    echo "(no window: $(xdotool getwindowfocus -f 2>&1 || true))"
}
# Runs a step (a command line) and prints what Orca said and where the
# keyboard is then.
step() {
    local from
    from=$(lines)
    eval "$2" || true
    quiet
    echo "  -- $1 (keyboard: $(keyboard_at))"
    spoken_since "$from" | sed 's/^/     /'
}
# The embedded page's window of the camera, once shown.
page_window() { xdotool search --onlyvisible --name '^Pagelet - Camera-6 settings$' 2>/dev/null | head -n1; }
# A point of the page's window on the screen, at the offset given.
page_point() {
    local x y
    read -r x y < <(xwininfo -id "$(page_window)" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')
    echo "$((x + $1)) $((y + $2))"
}

walk_page() {
    step 'Device Config, Device List, Down to Camera-6, Enter' \
        "module 'Device Config' && key_until Tab 'Device List' 10 && key_until Down 'Camera-6' 16 && keys Return"
    for _ in $(seq 300); do [[ -n "$(page_window)" ]] && break; sleep 0.2; done
    [[ -n "$(page_window)" ]] || { echo "  (orca-walk: Camera-6's page did not show)"; return 1; }
    quiet
    step 'Tab to "Open in Its Own Window"' "key_until Tab 'Open in Its Own Window' 12"
    step 'Tab (past the page)' 'keys Tab'
    step 'Shift+Tab (back past the page)' 'keys shift+Tab'
    local point
    point="$(page_point 300 200)"
    step "the pointer rests over the page ($point), Alt+F" "xdotool mousemove $point; quiet 1; menu f"
    step 'Escape, Escape (the menu, then the menu bar)' 'keys Escape Escape'
    step 'Tab, the pointer over the page' 'keys Tab'
    step 'Shift+Tab, the pointer over the page' 'keys shift+Tab'
    point="$(page_point 200 88)"
    step "a click into the page's field ($point)" "xdotool mousemove $point click 1"
    step 'Shift+Tab (out of the first field)' 'keys shift+Tab'
    step "a click into the page's field again" "xdotool mousemove $point click 1"
    step 'Tab (to Save)' 'keys Tab'
    step 'Tab (out of the last field)' 'keys Tab'
    step 'Shift+Tab (to the button)' "key_until shift+Tab 'Open in Its Own Window' 4"
    step 'Space: "Open in Its Own Window"' 'keys space'
    step 'Tab (in the own window)' 'keys Tab'
    step 'Tab' 'keys Tab'
    step 'Escape (the own window closes)' 'keys Escape'
    step 'Space again' 'keys space'
    step 'Alt+F4 (the window manager closes the own window)' 'keys alt+F4'
    step 'Tab' 'keys Tab'
    step 'Shift+Tab' 'keys shift+Tab'
    walk_printed=1
}

# Each walk, then what Orca said during it.
quiet
for name in "${walks[@]}"; do
    declare -F "walk_$name" >/dev/null || { echo "orca-walk: no walk $name (see --help)" >&2; exit 2; }
    from=$(lines)
    walk_printed=0
    echo "=== $name"
    "walk_$name" || true
    quiet
    [[ $walk_printed == 1 ]] || spoken_since "$from" | sed 's/^/  /'
done
