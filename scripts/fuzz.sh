#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a number of executions.
# usage: [JOBS=N] bash scripts/fuzz.sh [RUNS] [TARGET...]     (RUNS defaults to 1000000)
# New inputs that libFuzzer keeps go to build-fuzz/corpus/<target>; crashes to build-fuzz/findings.
# JOBS=N runs N processes of each target side by side, RUNS/N executions each, logging to
# build-fuzz/logs/<target>/fuzz-<n>.log: worth it for link_reply, whose time is mostly waiting.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000000}
shift || true
jobs=${JOBS:-1}
pkgs=(clang libfuzzer-14-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
bash scripts/setup.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DTOLMERA_FUZZ=ON
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n 's/^tolmera_fuzz_target(\([a-z_0-9]*\) .*/\1/p' fuzz/CMakeLists.txt)
fi
cmake --build build-fuzz --target fuzz_seed_corpus $(printf '%s_fuzz ' "${targets[@]}")
mkdir -p build-fuzz/findings
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  mkdir -p "$corpus"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  # Per-target libFuzzer flags, e.g. a larger -max_len for whole-file formats.
  [ -f "fuzz/$t.args" ] && read -r -a extra < "fuzz/$t.args" && dict+=("${extra[@]}")
  dirs=("$corpus" build-fuzz/fuzz-seeds/$t)
  [ -d fuzz/regressions/$t ] && dirs+=(fuzz/regressions/$t)
  echo "== $t: $runs runs"
  if [ "$jobs" -gt 1 ]; then
    logs=build-fuzz/logs/$t
    rm -rf "$logs" && mkdir -p "$logs"
    # libFuzzer writes each process's log into the folder it runs in: absolute paths from there.
    root=$PWD
    abs=()
    for d in "${dirs[@]}"; do abs+=("$root/$d"); done
    (cd "$logs" && "$root/build-fuzz/bin/${t}_fuzz" "${dict[@]/#-dict=fuzz/-dict=$root/fuzz}" \
      -jobs="$jobs" -workers="$jobs" -runs=$(((runs + jobs - 1) / jobs)) \
      -artifact_prefix="$root/build-fuzz/findings/$t-" -print_final_stats=1 "${abs[@]}" >/dev/null 2>&1) || true
    grep -hE 'ERROR|SUMMARY|crash-|leak-|timeout-' "$logs"/fuzz-*.log || true
    awk '/stat::number_of_executed_units/ { n += $2; w++ } END { printf "executed units: %d over %d processes\n", n, w }' \
      "$logs"/fuzz-*.log
    continue
  fi
  build-fuzz/bin/${t}_fuzz "${dict[@]}" -runs="$runs" -artifact_prefix=build-fuzz/findings/$t- \
    -print_final_stats=1 "${dirs[@]}" 2>&1 |
    grep -E 'stat::number_of_executed_units|Done|ERROR|SUMMARY|crash-|leak-|timeout-' || true
done
ls build-fuzz/findings
