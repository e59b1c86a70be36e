"""The tour's parts, one module per concern; scripts/tour parses the flags and runs `tour.Tour`.

`Tour` is made of one mixin per module below, all sharing the run's state (`self.args`,
`self.figures`, `self.failures`, the processes): a step calls any other part through `self`.

  common.py    the repository's place, page time limits, log line, monotonic clock, TourFailure
  xserver.py   Xvfb and openbox, the screen read from the frame-buffer file, window stacking
  probe.py     the terminal's probe socket and every question asked of it (rects, paints, views,
               properties), with the waits on its answers
  driver.py    xdotool input: clicks, keys, typing, menus, tabs, grid rows, closing extra windows
  audit.py     screenshots, the terminal's audit of each, the README's pictures
  figures.py   memory, per-thread CPU, GUI stalls, the speed anchor, the error log, sanitizer reports
  pages.py     the pages and their drill-downs, opened and timed
  windows.py   sign-in, the main window's size, dialogs and floating windows, the close
  themes.py    theme switches and the passes through each theme
  checks.py    checks of what a user meets, recorded in figures.json's "checks"
  tips.py      each chart's tip against the bar under its crosshair, across a live refresh
  motion.py    every floating panel over a chart held to its own render after sweeps, a maximise,
               period and contract switches, the screen read from the X server's frame buffer,
               with the recorded panels the comparison is tried on (in the value checks' self-test)
  tags.py      the crosshair's price tag of the K-lines read off the screen: inside its pane, its
               text ending before its right edge, with the recorded tags the pixel test is tried on
  history.py   each chart's settled bars, opened fresh, against the data root's bar files, with
               the recorded charts they are tried on (in the value checks' self-test)
  market.py    the live market's clock and sessions as the data server states them: what trades now
  values.py    the value checks on every page, with the recorded states they are tried on
               (`python3 -m tourlib.values` from scripts/, registered with ctest)
  formats.py   every grid cell on screen in its column's number format, what is painted held to
               the whole text, with the recorded rows the check is tried on
  outages.py   the data server frozen and killed; a settings save that fails
  rollover.py  a trading day's close watched (the server's market starts shortly before one):
               the day charts keep the day that closed, the intraday reference moves on
  idle.py      idle CPU per page and drilled window; page cycles for the memory figures
  tour.py      set-up (build, demo data, servers, terminal), the order of the steps, the results

Where a new piece goes: a step on a page or its drill-down in pages.py, a step through a window
or dialog (and its stacking) in windows.py, a check that reads a view's reported state in
checks.py through `self.check`, a check of shown values that can be tried on recorded states in
values.py with a planted case in its self-test; then call it from `Tour.full_tour` (or the quick
pages) in tour.py, and name it in `Tour.only_steps` when it should run alone with --only.
"""
