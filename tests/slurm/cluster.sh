# A Slurm cluster of one node on 127.0.0.1, for a test: its own munge key and socket, its own
# slurm.conf, state, spool, logs and free ports, all in one folder; nothing of the system's
# Slurm or munge set-up is read or changed. Sourced by a test:
#   cluster_start DIR [LINES]   (DIR's parent open to all for passing through) starts munged,
#                        slurmctld and slurmd, with LINES added to slurm.conf; exports SLURM_CONF
#   cluster_stop         cancels what still runs, stops the daemons by their PIDs, waits for them;
#                        fails when a process of the cluster outlived them (it is then killed)
# Needs root (slurmd starts each job as its user); cluster_tools says what is missing.

cluster_dir= munged_pid= slurmctld_pid= slurmd_pid=

cluster_tools() {
  local tool missing=()
  for tool in munged mungekey slurmctld slurmd slurmstepd sbatch squeue scancel sinfo; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "missing: ${missing[*]} (scripts/setup test installs them)"
    return 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "slurmd must run as root to start jobs"
    return 1
  fi
}

# A port nothing listens on: tried, noted, let go; the daemon then binds it (a clash fails
# loudly when it starts).
cluster_free_port() {
  local candidate
  for _ in $(seq 20); do
    candidate=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

cluster_fail() {
  echo "cluster: $*" >&2
  local log
  for log in "$cluster_dir"/log/*; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  return 1
}

cluster_start() {
  cluster_dir=$1
  # munged wants the folders on its socket's path open to all for passing through (the caller's
  # folder too); the key's folder is its own.
  mkdir -p -m 0711 "$cluster_dir"
  mkdir -p -m 0700 "$cluster_dir/munge"
  mkdir -p -m 0711 "$cluster_dir/socket"
  mkdir -p "$cluster_dir/state" "$cluster_dir/spool" "$cluster_dir/log"
  mungekey --create --keyfile="$cluster_dir/munge/munge.key" || return 1
  local socket=$cluster_dir/socket/munge.socket
  munged --foreground --key-file="$cluster_dir/munge/munge.key" --socket="$socket" \
    --pid-file="$cluster_dir/munge/munged.pid" --log-file="$cluster_dir/log/munged.log" \
    --seed-file="$cluster_dir/munge/munged.seed" 2>>"$cluster_dir/log/munged.log" &
  munged_pid=$!
  for _ in $(seq 200); do
    [ -S "$socket" ] && break
    kill -0 "$munged_pid" 2>/dev/null || cluster_fail "munged did not start" || return 1
    sleep 0.1
  done

  local ctld_port slurmd_port
  ctld_port=$(cluster_free_port) && slurmd_port=$(cluster_free_port) || cluster_fail "no free port" || return 1
  export SLURM_CONF=$cluster_dir/slurm.conf
  : >"$cluster_dir/plugstack.conf"
  # The controller must be named as this host calls itself; every address is the loopback.
  cat >"$SLURM_CONF" <<CONF
ClusterName=mendotest
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$cluster_dir/state
SlurmdSpoolDir=$cluster_dir/spool
SlurmctldPidFile=$cluster_dir/slurmctld.pid
SlurmdPidFile=$cluster_dir/slurmd.pid
SlurmctldLogFile=$cluster_dir/log/slurmctld.log
SlurmdLogFile=$cluster_dir/log/slurmd.log
PlugStackConfig=$cluster_dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
ReturnToService=2
SlurmdParameters=config_overrides
SlurmctldTimeout=30
SlurmdTimeout=30
MinJobAge=600
NodeName=localhost NodeAddr=127.0.0.1 CPUs=4 RealMemory=2000 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
${2:-}
CONF
  slurmctld -D -c -f "$SLURM_CONF" >>"$cluster_dir/log/slurmctld.out" 2>&1 &
  slurmctld_pid=$!
  slurmd -D -N localhost -f "$SLURM_CONF" >>"$cluster_dir/log/slurmd.out" 2>&1 &
  slurmd_pid=$!
  # Up to a minute: a machine busy with other tests may be slow to register the node.
  for _ in $(seq 300); do
    [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && return 0
    kill -0 "$slurmctld_pid" 2>/dev/null || cluster_fail "slurmctld did not start" || return 1
    kill -0 "$slurmd_pid" 2>/dev/null || cluster_fail "slurmd did not start" || return 1
    sleep 0.2
  done
  cluster_fail "the node did not come up: $(sinfo 2>&1)"
}

# The processes that still use the cluster's folder: their working folder or their command
# line lies in it, or their environment names its slurm.conf (a job's steps).
cluster_leftovers() {
  local proc pid
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] && continue
    if [[ "$(readlink "$proc/cwd" 2>/dev/null)" == "$cluster_dir"* ]] ||
      { tr '\0' ' ' <"$proc/cmdline"; } 2>/dev/null | grep -qF -- "$cluster_dir" ||
      { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qxF -- "SLURM_CONF=$cluster_dir/slurm.conf"; then
      echo "$pid"
    fi
  done
}

cluster_stop() {
  [ -n "$cluster_dir" ] || return 0
  if [ -n "$slurmctld_pid" ] && kill -0 "$slurmctld_pid" 2>/dev/null; then
    scancel --quiet --user="$(id -un)" 2>/dev/null || true
    for _ in $(seq 150); do
      [ -z "$(squeue -h -o %A 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  local pid
  for pid in $slurmd_pid $slurmctld_pid $munged_pid; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $slurmd_pid $slurmctld_pid $munged_pid; do
    wait "$pid" 2>/dev/null || true
  done
  # A job step that outlived its daemon, found by what it holds of this cluster (looked for
  # with the cluster's name out of this shell's own environment).
  unset SLURM_CONF
  local left=0
  for pid in $(cluster_leftovers); do
    echo "cluster: process $pid was left behind: $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)" >&2
    kill -9 "$pid" 2>/dev/null || true
    left=$((left + 1))
  done
  slurmd_pid= slurmctld_pid= munged_pid=
  [ "$left" -eq 0 ]
}
