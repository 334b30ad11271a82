#!/bin/sh
# winesession.sh <prefix> start|stop: one Wine session for a test run.
# start makes the prefix when it is missing (about 12 s), then starts the wineserver and the
# system's services. Each keeps running for the whole run, so a test pays no Wine start-up;
# none of them holds a test's output open (CTest would wait for them until they end).
# stop ends the wineserver and, with it, every Wine process of the prefix.
set -u
WINEPREFIX=$1
WINEDEBUG=-all
# No Mono or Gecko: the tests need neither, and asking for them costs time.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
case $2 in
start)
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot --init </dev/null >/dev/null 2>&1
  ;;
stop)
  wineserver -k </dev/null >/dev/null 2>&1
  exit 0
  ;;
esac
