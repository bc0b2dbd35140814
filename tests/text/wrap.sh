#!/usr/bin/env bash
# Runs a program between two looks at the terminal, for the tests of how the
# text renderer gives the terminal back: its settings (stty -g) before and
# after, and a line on the screen before and one after. The program's
# process id, exit status and standard error go to files in $OUT. The shell
# stays a while after, so that the screen can be read while the pane lives
# (the test's tmux server ends it sooner). Bash, for ^C: it goes on when
# the program it waits for takes the signal and ends by itself.
stty -g >"$OUT/before"
echo "before the program"
sh -c 'echo $$ >"$OUT/pid"; exec "$@"' sh "$@" 2>"$OUT/err"
echo $? >"$OUT/status"
stty -g >"$OUT/after"
echo "after the program"
exec sleep 30
