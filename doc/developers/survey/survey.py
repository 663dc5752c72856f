#!/usr/bin/python3
"""Runs quorvex inside real terminal emulators under Xvfb and judges screenshots.

Each run starts one emulator with session.sh in place of a shell: a prompt,
the program started as a shell starts it, the prompt again. The driver takes
screenshots of the window before the run, while the menu waits and after the
end, each with the cursor shown and hidden, and compares them:

- cursor: the cursor after the run looks as before it (size, place in its
  cell, colour, steady or blinking), found as the pixels that differ between
  a shot with the cursor shown and one with it hidden;
- black: after the end no cell is black that the program did not write (the
  shell's rows and the last column hold none), and the menu's rows keep the
  black the program wrote, exactly as far as it wrote;
- text: nothing but the program's and the shell's text shows (no query's
  text before the first row or at the end);
- colours: the menu's colours are the PC's exact RGB values.

Needs: xvfb xterm rxvt-unicode stterm mlterm xfce4-terminal kitty alacritty
xdotool imagemagick, and a Release build of quorvex. Run as
  doc/developers/survey/survey.py --program build/rel/quorvex --out /tmp/survey
and pick emulators, themes or scenarios with --emulators, --themes, --scenarios.
The results go to OUT/results.json and, as the table of the survey, to
OUT/table.md; every screenshot stays in OUT/<emulator>-<theme>-<scenario>/.
"""
import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SESSION = os.path.join(HERE, "session.sh")
DISPLAY = ":77"
COLS, ROWS = 80, 25
# The resize: this many more columns and rows while the menu waits.
GROW_COLS, GROW_ROWS = 20, 5
BLACK = (0, 0, 0)


def st_theme(theme):
    # st takes its colours only from its build; the session sets them by
    # the colour commands st answers (OSC 10 and 11).
    return r"\033]10;#000000\007\033]11;#ffffff\007" if theme == "light" else ""


# Per emulator: its command for a theme (the emulator's own default where
# that is the theme), and the sequences the session sends to set the theme.
EMULATORS = {
    "xterm": lambda theme: ["xterm", "-geometry", f"{COLS}x{ROWS}"]
    + (["-bg", "black", "-fg", "white"] if theme == "dark" else [])
    + ["-e"],
    "urxvt": lambda theme: ["urxvt", "-geometry", f"{COLS}x{ROWS}"]
    + (["-bg", "black", "-fg", "white"] if theme == "dark" else ["-bg", "white", "-fg", "black"])
    + ["-e"],
    "st": lambda theme: ["st", "-g", f"{COLS}x{ROWS}", "-e"],
    "mlterm": lambda theme: ["mlterm", f"--geometry={COLS}x{ROWS}"]
    + (["--bg=black", "--fg=white"] if theme == "dark" else ["--bg=white", "--fg=black"])
    + ["-e"],
    "vte": lambda theme: ["xfce4-terminal", "--disable-server", f"--geometry={COLS}x{ROWS}"]
    + (["--color-bg=#ffffff", "--color-text=#000000"] if theme == "light" else [])
    + ["-x"],
    "kitty": lambda theme: ["kitty", "-o", f"initial_window_width={COLS}c", "-o",
                            f"initial_window_height={ROWS}c", "-o", "remember_window_size=no"]
    + (["-o", "background=#ffffff", "-o", "foreground=#000000"] if theme == "light" else []),
    "alacritty": lambda theme: ["alacritty", "-o", f"window.dimensions.columns={COLS}", "-o",
                                f"window.dimensions.lines={ROWS}"]
    + (["-o", "colors.primary.background='#ffffff'", "-o", "colors.primary.foreground='#000000'"]
       if theme == "light" else [])
    + ["-e"],
}
THEME_SEQUENCES = {"st": st_theme}

# What is typed, as xdotool key names, once the menu waits ("pause" waits,
# "resize" makes the window larger), the exit status it ends with, and
# whether the prompt stands on the window's bottom row (the program's text
# then scrolls the window).
SCENARIOS = {
    "normal": {"keys": ["1", "Return"], "status": 0, "low": False},
    "error": {"keys": ["1", "Return", "pause", "space"], "status": 76, "low": False},
    "ctrlc": {"keys": ["ctrl+c", "pause", "space"], "status": 130, "low": False},
    "resize": {"keys": ["resize", "1", "Return"], "status": 0, "low": False},
    "error-low": {"keys": ["1", "Return", "pause", "space"], "status": 76, "low": True},
    "ctrlc-low": {"keys": ["ctrl+c", "pause", "space"], "status": 130, "low": True},
}

# The shell's line that starts the program, as cells drawn ("x") and blank.
SHELL_LINE = "x.xxxxxxx"
# The menu's rows (0 is the shell's "$ quorvex") and the PC colour each is
# drawn in: light cyan, light green, white, yellow, light magenta, light red,
# light cyan, light green, light blue.
MENU_COLOURS = {1: "55FFFF", 2: "55FF55", 5: "FFFFFF", 6: "FFFF55", 8: "FF55FF",
                9: "FF5555", 10: "55FFFF", 11: "55FF55", 12: "5555FF"}
# "1) Sleeping." and the other four items are written padded to this width.
MENU_ITEM_WIDTH = 27
MENU_ITEM_ROWS = range(8, 13)
FIRST_ROW_TEXT = len("Opening Configuration File")


class Image:
    def __init__(self, path):
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                             capture_output=True).stdout
        fields = ppm.split(maxsplit=4)
        assert fields[0] == b"P6" and fields[3] == b"255", path
        self.w, self.h = int(fields[1]), int(fields[2])
        self.data = fields[4]
        assert len(self.data) == self.w * self.h * 3

    def px(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.data[i:i + 3])

    def span(self, x, y, n):
        i = (y * self.w + x) * 3
        return self.data[i:i + 3 * n]


def hexcolour(rgb):
    return "%02X%02X%02X" % rgb


def diff_pixels(a, b):
    """The pixels where a and b differ, as (x, y)."""
    out = []
    row = a.w * 3
    for y in range(min(a.h, b.h)):
        ra, rb = a.data[y * row:(y + 1) * row], b.data[y * row:(y + 1) * row]
        if ra == rb:
            continue
        for x in range(a.w):
            if ra[3 * x:3 * x + 3] != rb[3 * x:3 * x + 3]:
                out.append((x, y))
    return out


def bbox(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


class Grid:
    def __init__(self, ox, oy, cw, ch, cols, rows):
        self.ox, self.oy, self.cw, self.ch, self.cols, self.rows = ox, oy, cw, ch, cols, rows

    def resized(self, cols, rows):
        return Grid(self.ox, self.oy, self.cw, self.ch, cols, rows)

    def as_dict(self):
        return {"origin": [self.ox, self.oy], "cell": [self.cw, self.ch], "size": [self.cols, self.rows]}


def find_grid(blank, marked, cols, rows):
    """The grid from the two reverse-video corner cells the session drew."""
    points = diff_pixels(blank, marked)
    if not points:
        raise RuntimeError("the corner cells were not drawn")
    tl = bbox([p for p in points if p[0] < blank.w // 2 and p[1] < blank.h // 2])
    br = bbox([p for p in points if p[0] >= blank.w // 2 and p[1] >= blank.h // 2])
    cw = round((br[0] - tl[0]) / (cols - 1))
    ch = round((br[1] - tl[1]) / (rows - 1))
    return Grid(tl[0], tl[1], cw, ch, cols, rows)


def cell_class(img, grid, col, row, bg):
    """'.' the theme's background, '#' black where the theme's is not black,
    'o' another even colour, 'x' anything drawn (a glyph)."""
    x, y = grid.ox + col * grid.cw, grid.oy + row * grid.ch
    if x + grid.cw > img.w or y + grid.ch > img.h:
        return "?"
    first = img.px(x, y)
    line = bytes(first) * grid.cw
    if all(img.span(x, y + dy, grid.cw) == line for dy in range(grid.ch)):
        if first == bg:
            return "."
        return "#" if first == BLACK else "o"
    return "x"


def cell_map(img, grid, bg):
    return ["".join(cell_class(img, grid, c, r, bg) for c in range(grid.cols)) for r in range(grid.rows)]


def ink_colour(img, grid, row, cols):
    """The brightest colour in a row's cells that hold black (the program's
    text stands on black): the colour its glyphs are drawn in, as a glyph's
    smoothed edges are that colour blended with the black."""
    best = None
    for col in range(cols):
        x0, y0 = grid.ox + col * grid.cw, grid.oy + row * grid.ch
        pixels = [img.px(x, y) for y in range(y0, y0 + grid.ch) for x in range(x0, x0 + grid.cw)]
        if BLACK in pixels:
            for p in pixels:
                if best is None or sum(p) > sum(best):
                    best = p
    return hexcolour(best) if best and best != BLACK else None


def cursor_of(visible, hidden, grid):
    """The cursor in each shot taken with it shown: its size, its place in
    its cell and its commonest colour, or None where none is seen."""
    seen = []
    for img in visible:
        points = diff_pixels(img, hidden)
        if not points:
            seen.append(None)
            continue
        x0, y0, x1, y1 = bbox(points)
        col, row = (x0 - grid.ox) // grid.cw, (y0 - grid.oy) // grid.ch
        colour = collections.Counter(img.px(x, y) for x, y in points).most_common(1)[0][0]
        seen.append({"cell": [col, row], "size": [x1 - x0 + 1, y1 - y0 + 1],
                     "offset": [x0 - grid.ox - col * grid.cw, y0 - grid.oy - row * grid.ch],
                     "colour": hexcolour(colour), "pixels": len(points)})
    shown = [s for s in seen if s]
    look = None
    if shown:
        # The look it has most often (a blinking cursor is also seen half
        # drawn by a shot taken while it changes).
        looks = collections.Counter(json.dumps({k: s[k] for k in ("size", "offset", "colour")}) for s in shown)
        look = json.loads(looks.most_common(1)[0][0])
        look["cell"] = shown[0]["cell"]
    return {"shown": len(shown), "shots": len(seen), "look": look}


def unsized(stty):
    return re.sub(r"rows \d+; columns \d+;", "", stty)


def extent(line):
    """Columns up to the last one that is not the theme's background."""
    stripped = line.rstrip(".")
    return len(stripped)


class Run:
    def __init__(self, emulator, theme, scenario, program, out):
        self.emulator, self.theme, self.scenario, self.program = emulator, theme, scenario, program
        self.dir = os.path.join(out, f"{emulator}-{theme}-{scenario}")
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.tmp = tempfile.mkdtemp(prefix="quorvex-survey-")
        self.ctl = os.path.join(self.tmp, "ctl")
        self.home = os.path.join(self.tmp, "home")
        self.board = os.path.join(self.tmp, "board")
        for d in (self.ctl, self.home, os.path.join(self.board, "PCB", "GEN")):
            os.makedirs(d)
        # The error end: the display file's folder is missing.
        target = "C:\\NOPE\\STATUS" if scenario.startswith("error") else "C:\\PCB\\GEN\\STATUS"
        with open(os.path.join(self.board, "QUORVEX.CFG"), "w") as f:
            f.write(target + "\r\n")
        os.chmod(os.path.join(self.board, "QUORVEX.CFG"), 0o644)
        self.proc = None
        self.window = None

    # -- the session's steps

    def wait_step(self, name, timeout=20.0):
        path = os.path.join(self.ctl, name)
        end = time.time() + timeout
        while not os.path.exists(path):
            if time.time() > end:
                raise RuntimeError(f"the session never reached '{name}'")
            if self.proc.poll() is not None:
                raise RuntimeError(f"the emulator ended ({self.proc.returncode}) before '{name}'")
            time.sleep(0.02)

    def done(self, name):
        open(os.path.join(self.ctl, name + ".done"), "w").close()

    def at_step(self, name, take, timeout=20.0):
        # Waits for the session's step, lets the window settle, takes what
        # take (self.shot or self.shots) gives, and lets the session go on.
        self.wait_step(name, timeout)
        time.sleep(0.3)
        taken = take(name)
        self.done(name)
        return taken

    def shot(self, name):
        path = os.path.join(self.dir, name + ".png")
        x, y, w, h = self.geometry()
        subprocess.run(["import", "-display", DISPLAY, "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                        "+repage", path], check=True)
        return Image(path)

    def shots(self, name, n=7, gap=0.15):
        out = []
        for i in range(n):
            out.append(self.shot(f"{name}-{i}"))
            time.sleep(gap)
        return out

    # -- the window

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=DISPLAY),
                              capture_output=True, text=True).stdout

    def find_window(self):
        # The emulator's top-level window: the largest one below the root
        # (which the search lists too, at the screen's size).
        screen = tuple(map(int, self.xdotool("getdisplaygeometry").split()))
        best = None
        for wid in self.xdotool("search", "--maxdepth", "1", "--onlyvisible", "--name", "").split():
            g = self.window_geometry(wid)
            if g and (g[2], g[3]) != screen and (best is None or g[2] * g[3] > best[1][2] * best[1][3]):
                best = (wid, g)
        if best is None:
            raise RuntimeError("no window")
        self.window = best[0]

    def window_geometry(self, wid):
        values = {}
        for line in self.xdotool("getwindowgeometry", "--shell", wid).splitlines():
            k, _, v = line.partition("=")
            values[k] = v
        try:
            return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
        except KeyError:
            return None

    def geometry(self):
        return self.window_geometry(self.window)

    def key(self, name):
        self.xdotool("key", "--clearmodifiers", name)

    # -- one run

    def start(self):
        argv = EMULATORS[self.emulator](self.theme)
        theme_sequences = THEME_SEQUENCES.get(self.emulator, lambda t: "")(self.theme)
        low = "1" if SCENARIOS[self.scenario]["low"] else "0"
        argv += ["sh", SESSION, self.ctl, self.program, self.board, self.board, theme_sequences, low]
        env = {"DISPLAY": DISPLAY, "HOME": self.home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8",
               "USER": "root", "SHELL": "/bin/sh", "LIBGL_ALWAYS_SOFTWARE": "1",
               "XDG_RUNTIME_DIR": self.home}
        self.log = open(os.path.join(self.dir, "emulator.log"), "w")
        self.proc = subprocess.Popen(argv, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)

    def run(self):
        result = {"emulator": self.emulator, "theme": self.theme, "scenario": self.scenario}
        try:
            self.start()
            self.wait_step("blank", 30.0)
            time.sleep(0.3)
            self.find_window()
            x, y, w, h = self.geometry()
            self.xdotool("mousemove", str(x + w // 2), str(y + h // 2))
            self.xdotool("windowfocus", self.window)
            time.sleep(0.3)
            blank = self.shot("blank")
            self.done("blank")
            grid = find_grid(blank, self.at_step("grid", self.shot), COLS, ROWS)
            result["grid"] = grid.as_dict()

            before = self.at_step("before", self.shots)
            before_hidden = self.at_step("before-hidden", self.shot)
            bg = before_hidden.px(grid.ox + (COLS - 1) * grid.cw + grid.cw // 2,
                                  grid.oy + (ROWS - 1) * grid.ch + grid.ch // 2)
            result["background"] = hexcolour(bg)
            result["cursor_before"] = cursor_of(before, before_hidden, grid)

            time.sleep(1.0)
            menu = self.shot("menu")
            result["map_menu"] = cell_map(menu, grid, bg)
            shell_row = shell_line(result["map_menu"])
            if shell_row is not None:
                result["colours"] = {str(r): ink_colour(menu, grid, shell_row + r, 30) for r in MENU_COLOURS
                                     if shell_row + r < ROWS}
            for k in SCENARIOS[self.scenario]["keys"]:
                if k == "pause":
                    time.sleep(0.8)
                elif k == "resize":
                    x, y, w, h = self.geometry()
                    self.xdotool("windowsize", self.window, str(w + GROW_COLS * grid.cw),
                                 str(h + GROW_ROWS * grid.ch))
                    time.sleep(1.0)
                    self.shot("resized")
                    result["resized_window"] = list(self.geometry())
                else:
                    self.key(k)
                    time.sleep(0.25)

            after = self.at_step("after", self.shots, 15.0)
            after_hidden = self.at_step("after-hidden", self.shot)
            self.wait_step("quit")
            self.done("quit")

            with open(os.path.join(self.ctl, "status")) as f:
                result["status"] = int(f.read())
            with open(os.path.join(self.ctl, "size")) as f:
                rows, cols = map(int, f.read().split())
            result["size_after"] = [cols, rows]
            with open(os.path.join(self.ctl, "stty-before")) as a, open(os.path.join(self.ctl, "stty-after")) as b:
                # The modes, not the size, which the resize changes.
                result["stty_same"] = unsized(a.read()) == unsized(b.read())
            with open(os.path.join(self.ctl, "env")) as f:
                env = dict(line.rstrip("\n").partition("=")[::2] for line in f if "=" in line)
            result["env"] = {k: v for k, v in env.items()
                             if k in ("TERM", "COLORTERM", "VTE_VERSION", "XTERM_VERSION", "KITTY_WINDOW_ID",
                                      "ALACRITTY_WINDOW_ID", "ALACRITTY_LOG", "ALACRITTY_SOCKET", "MLTERM",
                                      "COLORFGBG")}
            after_grid = grid.resized(cols, rows)
            result["cursor_after"] = cursor_of(after, after_hidden, after_grid)
            result["map_after"] = cell_map(after_hidden, after_grid, bg)
            judge(result)
        except Exception as e:  # noqa: BLE001 - a run that fails is recorded as failed
            result["failure"] = str(e)
        finally:
            self.stop()
        with open(os.path.join(self.dir, "result.json"), "w") as f:
            json.dump(result, f, indent=1)
        return result

    def stop(self):
        if self.proc is None:
            return
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, 15)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, 9)
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def same_colour(seen, expected):
    """The colour seen is the one expected, or that colour blended with the
    black it stands on (a font so thin that no pixel is all glyph): each
    channel the same share of the expected one, to within rounding."""
    if seen is None:
        return False
    seen = [int(seen[i:i + 2], 16) for i in (0, 2, 4)]
    expected = [int(expected[i:i + 2], 16) for i in (0, 2, 4)]
    share = max(s / e for s, e in zip(seen, expected))
    return share >= 0.5 and all(abs(s - share * e) <= 2 for s, e in zip(seen, expected))


def shell_line(cells):
    return next((i for i, line in enumerate(cells) if line.rstrip(".") == SHELL_LINE), None)


def judge(r):
    """The checks, each True (passed), False (failed) or None (cannot tell)."""
    scenario = SCENARIOS[r["scenario"]]
    checks = {}
    checks["exit"] = r["status"] == scenario["status"]
    checks["stty"] = r["stty_same"]

    cb, ca = r["cursor_before"], r["cursor_after"]
    if not cb["look"]:
        checks["cursor"] = None
    else:
        same_look = bool(ca["look"]) and all(ca["look"][k] == cb["look"][k] for k in ("size", "offset", "colour"))
        steady_before, steady_after = cb["shown"] == cb["shots"], ca["shown"] == ca["shots"]
        checks["cursor"] = same_look and steady_before == steady_after

    m, menu = r["map_after"], r["map_menu"]
    shell_row = shell_line(menu)
    light = r["background"] != hexcolour(BLACK)
    # The prompt after the end: the last row that starts with a glyph.
    prompt_row = max((i for i, line in enumerate(m) if line[:1] == "x"), default=None)
    r["prompt_row"] = prompt_row
    if light and prompt_row is not None and shell_row is not None:
        # The shell's rows after the end, and its earlier lines while the
        # program ran, hold no black.
        clean = all("#" not in line for line in m[prompt_row:]) and all("#" not in line for line in menu[:shell_row])
        if scenario["low"]:
            # Rows the program scrolled in while it ran are black to the
            # right edge, as on the PC.
            checks["black"] = clean
        else:
            last_column_clean = all(line[-1:] != "#" for line in m)
            items = [m[shell_row + i] for i in MENU_ITEM_ROWS]
            kept = all(extent(line) == MENU_ITEM_WIDTH and "#" in line for line in items)
            checks["black"] = clean and last_column_clean and kept
    else:
        checks["black"] = None

    # No text but the program's and the shell's: the program's first row
    # starts in column 1 and ends where its text ends, and the prompt after
    # the end holds "$" alone (the cursor shot is the one hidden).
    first_ok = (shell_row is not None and menu[shell_row + 1][:1] == "x"
                and len(menu[shell_row + 1].rstrip(".#o")) == FIRST_ROW_TEXT)
    prompt_ok = prompt_row is not None and m[prompt_row].replace("#", ".").rstrip(".") == "x"
    checks["no_query_text"] = first_ok and prompt_ok

    colours = r.get("colours", {})
    checks["exact_colours"] = all(same_colour(colours.get(str(row)), colour) for row, colour in MENU_COLOURS.items()
                                  if str(row) in colours) and bool(colours)
    if r["scenario"] == "resize":
        checks["resized"] = r["size_after"] == [COLS + GROW_COLS, ROWS + GROW_ROWS]
    r["checks"] = checks


def seen_for(seen, wanted):
    return f"#{seen} for #{wanted}" if seen else f"no #{wanted} on black"


def mark(value):
    return {True: "yes", False: "**NO**", None: "-"}[value]


def table(results):
    lines = ["| emulator | theme | scenario | exit | stty | cursor before → after | cursor | black | no query text | exact colours |",
             "|---|---|---|---|---|---|---|---|---|---|"]
    for r in results:
        if "failure" in r:
            lines.append(f"| {r['emulator']} | {r['theme']} | {r['scenario']} | failed: {r['failure']} |||||||")
            continue
        c = r["checks"]

        def look(cur):
            if not cur["look"]:
                return "none seen"
            lk = cur["look"]
            steady = "steady" if cur["shown"] == cur["shots"] else f"blinks {cur['shown']}/{cur['shots']}"
            return f"{lk['size'][0]}×{lk['size'][1]} #{lk['colour']} {steady}"

        colours = mark(c["exact_colours"])
        if c["exact_colours"] is False:
            wrong = [seen_for(r["colours"].get(str(row)), want) for row, want in MENU_COLOURS.items()
                     if str(row) in r.get("colours", {}) and not same_colour(r["colours"][str(row)], want)]
            colours += " (" + ", ".join(wrong) + ")"
        scenario = r["scenario"]
        if scenario == "resize":
            scenario += "" if c["resized"] else " (window kept its size)"
        lines.append(f"| {r['emulator']} | {r['theme']} | {scenario} | {r['status']} | {mark(c['stty'])} | "
                     f"{look(r['cursor_before'])} → {look(r['cursor_after'])} | {mark(c['cursor'])} | "
                     f"{mark(c['black'])} | {mark(c['no_query_text'])} | {colours} |")
    return "\n".join(lines) + "\n"


def summary(results):
    """A row per emulator and theme, a column per check; the black left
    behind and the cursor for each scenario in the order of SCENARIOS."""
    rows = collections.OrderedDict()
    for r in results:
        rows.setdefault((r["emulator"], r["theme"]), {})[r["scenario"]] = r
    order = [s for s in SCENARIOS]
    lines = ["| emulator | theme (background) | TERM; colour variables | cursor before the run | "
             "cursor after, " + " / ".join(order) + " | no black left, " + " / ".join(order)
             + " | no query text | exact colours | exit status and stty |",
             "|---|---|---|---|---|---|---|---|---|"]

    def each(runs, check):
        return " ".join({True: "✔", False: "✘", None: "–"}[runs[s]["checks"][check]] if s in runs and
                        "checks" in runs[s] else "?" for s in order)

    def every(runs, check):
        values = [r["checks"][check] for r in runs.values() if "checks" in r]
        return mark(all(values)) if values and None not in values else mark(None)

    for (emulator, theme), runs in rows.items():
        first = next((r for r in runs.values() if "checks" in r), None)
        if first is None:
            lines.append(f"| {emulator} | {theme} | failed: {next(iter(runs.values())).get('failure')} |||||||")
            continue
        env = first["env"]
        variables = ", ".join(f"{k}={v}" for k, v in sorted(env.items()) if k not in ("TERM",)
                              and not k.startswith("ALACRITTY_LOG") and not k.startswith("ALACRITTY_SOCKET")
                              and k != "ALACRITTY_WINDOW_ID" and k != "KITTY_WINDOW_ID")
        for k in ("KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID"):
            if k in env:
                variables = (variables + ", " if variables else "") + k
        cb = first["cursor_before"]
        look = cb["look"]
        cursor = "none seen" if not look else (
            f"{look['size'][0]}×{look['size'][1]} px #{look['colour']}, "
            + ("steady" if cb["shown"] == cb["shots"] else f"blinking ({cb['shown']} of {cb['shots']} shots)"))
        colours = every(runs, "exact_colours")
        if colours != "yes":
            wrong = sorted({seen_for(r["colours"][k], MENU_COLOURS[int(k)]) for r in runs.values()
                            if "colours" in r for k in r["colours"]
                            if not same_colour(r["colours"][k], MENU_COLOURS[int(k)])})
            colours += " (" + ", ".join(wrong) + ")"
        exits = mark(all(r["checks"]["exit"] and r["checks"]["stty"] for r in runs.values() if "checks" in r))
        lines.append(f"| {emulator} | {theme} (#{first['background']}) | `{env.get('TERM')}`; {variables or 'none'} | "
                     f"{cursor} | {each(runs, 'cursor')} | {each(runs, 'black')} | {every(runs, 'no_query_text')} | "
                     f"{colours} | {exits} |")
    return "\n".join(lines) + "\n"


def ensure_display():
    if os.path.exists("/tmp/.X11-unix/X" + DISPLAY[1:]):
        return None
    xvfb = subprocess.Popen(["Xvfb", DISPLAY, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists("/tmp/.X11-unix/X" + DISPLAY[1:]):
            return xvfb
        time.sleep(0.05)
    raise RuntimeError("Xvfb did not start")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--program")
    ap.add_argument("--out", required=True)
    ap.add_argument("--emulators", default=",".join(EMULATORS))
    ap.add_argument("--themes", default="dark,light")
    ap.add_argument("--scenarios", default=",".join(SCENARIOS))
    ap.add_argument("--judge-only", action="store_true",
                    help="judge the runs already in OUT again, running nothing")
    args = ap.parse_args()
    if args.judge_only:
        results = []
        for name in sorted(os.listdir(args.out)):
            path = os.path.join(args.out, name, "result.json")
            if os.path.exists(path):
                with open(path) as f:
                    r = json.load(f)
                if "failure" not in r:
                    judge(r)
                results.append(r)
        results.sort(key=lambda r: (list(EMULATORS).index(r["emulator"]), r["theme"],
                                    list(SCENARIOS).index(r["scenario"])))
        write_tables(args.out, results)
        return 0
    if not args.program:
        ap.error("--program is needed to run")
    program = os.path.abspath(args.program)
    os.makedirs(args.out, exist_ok=True)
    xvfb = ensure_display()
    results = []
    try:
        for emulator in args.emulators.split(","):
            for theme in args.themes.split(","):
                for scenario in args.scenarios.split(","):
                    r = Run(emulator, theme, scenario, program, args.out).run()
                    print(emulator, theme, scenario, r.get("failure") or r["checks"], flush=True)
                    results.append(r)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    write_tables(args.out, results)


def write_tables(out, results):
    with open(os.path.join(out, "table.md"), "w") as f:
        f.write(table(results))
    with open(os.path.join(out, "summary.md"), "w") as f:
        f.write(summary(results))
    print(summary(results))


if __name__ == "__main__":
    sys.exit(main())
