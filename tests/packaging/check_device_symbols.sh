#!/usr/bin/env bash
# Checks that a device build of the library holds no trace of the host
# stand-ins and takes the platform's calls from the device's libraries.
#
#   check_device_symbols.sh LIBRARY
#
# From its dynamic section and symbol table: it needs no libvelk-platform;
# no symbol of the stand-ins' own (the filesystem root, the fault hook, the
# log sink, property_set, the default handler) is defined or referenced;
# the logging call, the property call and the two globals of the debug-log
# handler are referenced, and none of them is defined here.
set -euo pipefail
lib=$1
failures=0
fail() {
  echo "FAIL: $lib: $*" >&2
  failures=$((failures + 1))
}

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if printf '%s\n' "$needed" | grep -q '^libvelk-platform'; then
  fail "needs the stand-ins' libvelk-platform"
fi

symbols=$(nm -D --demangle "$lib")
undefined=$(nm -D --undefined-only --demangle "$lib" | awk '{ $1=""; sub(/^ /, ""); print }')
defined=$(nm -D --defined-only --demangle "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }')

if printf '%s\n' "$symbols" | grep -E 'velk::platform::|VELK_SYSROOT|SetSysroot|HostPath|FaultHook|SetLogSink|LogPriorityLetter|property_set|DefaultHandler'; then
  fail "holds symbols of the host stand-ins (above)"
fi
for call in __android_log_print property_get \
  display::DebugHandler::debug_handler_ display::DebugHandler::log_mask_; do
  if ! printf '%s\n' "$undefined" | grep -qxF "$call"; then
    fail "does not take $call from the device's libraries"
  fi
  if printf '%s\n' "$defined" | grep -qxF "$call"; then
    fail "defines $call itself"
  fi
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "$lib: no trace of the stand-ins; needs $(printf '%s ' $needed)"
