# Phase timing for the test command: wall time and processor time of each phase, then a table.
# Processor time is read from the shell's own process record: the user and system time of every
# child process the shell has waited for (and, through them, of theirs), so a phase counts the
# compilers, linkers and tests it ran.

phases_names=()
phases_wall=()
phases_user=()
phases_sys=()
phases_started=$(date +%s.%N)
phases_current=""

# Prints "user system" in clock ticks: the shell's own and its waited-for children's.
phases_ticks() {
  local stat
  stat=$(cat /proc/$$/stat)
  stat=${stat##*) }
  # After the command name: field 3 is the state; utime, stime, cutime and cstime are 14 to 17.
  # shellcheck disable=SC2086
  set -- $stat
  echo "$(( ${12} + ${14} )) $(( ${13} + ${15} ))"
}

phase_begin() { # name; ends the phase before it
  phase_end
  phases_current=$1
  phases_t0=$(date +%s.%N)
  read -r phases_u0 phases_s0 < <(phases_ticks)
}

phase_end() {
  [ -n "$phases_current" ] || return 0
  local t1 u1 s1
  t1=$(date +%s.%N)
  read -r u1 s1 < <(phases_ticks)
  phases_names+=("$phases_current")
  phases_wall+=("$(awk -v a="$phases_t0" -v b="$t1" 'BEGIN { printf "%.0f", b - a }')")
  phases_user+=("$(( (u1 - phases_u0) / $(getconf CLK_TCK) ))")
  phases_sys+=("$(( (s1 - phases_s0) / $(getconf CLK_TCK) ))")
  phases_current=""
}

phases_report() {
  local status=$?
  phase_end
  local i total_wall total_user=0 total_sys=0
  total_wall=$(awk -v a="$phases_started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')
  echo
  echo "== phases ($(nproc) cores)"
  printf '%-28s %8s %8s %8s %8s\n' "phase" "wall s" "cpu s" "user s" "sys s"
  for i in "${!phases_names[@]}"; do
    printf '%-28s %8s %8s %8s %8s\n' "${phases_names[$i]}" "${phases_wall[$i]}" \
      "$(( phases_user[i] + phases_sys[i] ))" "${phases_user[$i]}" "${phases_sys[$i]}"
    total_user=$(( total_user + phases_user[i] ))
    total_sys=$(( total_sys + phases_sys[i] ))
  done
  printf '%-28s %8s %8s %8s %8s\n' "total" "$total_wall" "$(( total_user + total_sys ))" \
    "$total_user" "$total_sys"
  return $status
}
