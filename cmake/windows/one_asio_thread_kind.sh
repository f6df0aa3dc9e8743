#!/bin/sh
# Fails when a Windows program holds both of Asio's thread kinds: its source files then took
# different views of Asio's internals (see BOOST_ASIO_HAS_PTHREADS in third_party.cmake), and
# the program corrupts its heap when an io_context goes.
#   one_asio_thread_kind.sh NM PROGRAM
set -eu
# The symbols first, so that a failing nm fails the link instead of passing as "no kinds".
symbols=$("$1" "$2")
kinds=$(printf '%s\n' "$symbols" | grep -o 'detail1[02]\(win\|posix\)_thread' | sort -u | wc -l)
if [ "$kinds" -gt 1 ]; then
  echo "$2 holds both Windows and POSIX threads of Asio: its sources disagree about Asio" >&2
  exit 1
fi
