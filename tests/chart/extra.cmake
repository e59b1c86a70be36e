# A panel floating over a chart once more on the terminal's screen and scaled by 1.5.
vt_screen_runs(test_chart FloatingPanel.* FloatingPanel)
