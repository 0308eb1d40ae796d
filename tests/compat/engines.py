"""The engines that the README's shard recipes run on, started for a test
and stopped after it, each with its files in the test's own directory and
on the loopback address: an sshd with a key of its own, for GNU parallel's
--sshlogin, and a Slurm of one node with its munge."""

import os
import shutil
import socket
import subprocess
import time

SBIN = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin"])


def program(name):
    """The program's path, also where it lies in sbin, or None."""
    return shutil.which(name, path=SBIN)


def free_ports(count):
    """Ports on 127.0.0.1 that nothing listens on at the time."""
    sockets = [socket.socket() for _ in range(count)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


def wait_for(what, ready, seconds=30):
    """Waits until ready() is true, or fails naming what did not come up."""
    end = time.monotonic() + seconds
    while not ready():
        if time.monotonic() > end:
            raise AssertionError(what + " did not come up")
        time.sleep(0.1)


class Daemons:
    """Processes started in the foreground, each logging to a file, and
    stopped in the reverse order (terminated, then killed after 10 s)."""

    def __init__(self, work):
        self.work = work
        self.started = []

    def start(self, name, command, env=None):
        log = open(os.path.join(self.work, name + ".log"), "wb")
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env)
        self.started.append((name, process, log))
        return process

    def log(self, name):
        with open(os.path.join(self.work, name + ".log"), errors="replace") as f:
            return f.read()

    def stop(self):
        for _, process, log in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            log.close()
        self.started = []


def start_sshd(daemons, work, path):
    """An sshd on 127.0.0.1 that takes a key made for it and runs every
    command in work/remote, a host's directory of its own, with path before
    the PATH; it stands for three hosts, so it takes as many logins at once.
    Returns the environment that points GNU parallel's ssh (and so rsync) at
    it for host1, host2 and host3, and the host's directory."""
    for key in ("host_key", "client_key"):
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(work, key)], check=True)
    shutil.copy(os.path.join(work, "client_key.pub"), os.path.join(work, "authorized_keys"))
    remote = os.path.join(work, "remote")
    os.mkdir(remote)
    # The privilege separation directory, which the system's service makes.
    os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    port, = free_ports(1)
    with open(os.path.join(work, "sshd_config"), "w") as f:
        f.write(f"""ListenAddress 127.0.0.1
Port {port}
HostKey {work}/host_key
PidFile {work}/sshd.pid
AuthorizedKeysFile {work}/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
MaxStartups 100:30:200
ForceCommand export PATH='{path}':"$PATH"; cd '{remote}' && eval "$SSH_ORIGINAL_COMMAND"
""")
    with open(os.path.join(work, "ssh_config"), "w") as f:
        f.write(f"""Host host1 host2 host3
    HostName 127.0.0.1
    Port {port}
    User {os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()}
    IdentityFile {work}/client_key
    IdentitiesOnly yes
    StrictHostKeyChecking no
    UserKnownHostsFile /dev/null
    LogLevel ERROR
    BatchMode yes
""")
    sshd = daemons.start("sshd", [program("sshd"), "-D", "-e", "-f", os.path.join(work, "sshd_config")])
    ssh = ["ssh", "-F", os.path.join(work, "ssh_config")]

    def answers():
        if sshd.poll() is not None:
            raise AssertionError("sshd ended: " + daemons.log("sshd"))
        return subprocess.run(ssh + ["host1", "true"], capture_output=True).returncode == 0
    wait_for("sshd", answers)
    return {"PARALLEL_SSH": " ".join(ssh)}, remote


def start_slurm(daemons, work, cpus=16, memory=4096):
    """munged, slurmctld and slurmd of a cluster of one node, named node1 at
    127.0.0.1, with cpus and memory (MB) as its configuration says, not as
    the machine has them. Returns what Slurm's commands need in the
    environment."""
    munge_key = os.path.join(work, "munge.key")
    with open(munge_key, "wb") as f:
        f.write(os.urandom(1024))
    os.chmod(munge_key, 0o400)
    # munged wants a socket directory that everyone may pass.
    os.chmod(work, 0o755)
    socket_path = os.path.join(work, "munge.socket")
    munged = daemons.start("munged", [program("munged"), "--foreground", f"--socket={socket_path}", f"--key-file={munge_key}",
                                      f"--log-file={work}/munged.file.log", f"--pid-file={work}/munged.pid",
                                      f"--seed-file={work}/munged.seed"])

    def munge_answers():
        if munged.poll() is not None:
            raise AssertionError("munged ended: " + daemons.log("munged"))
        return os.path.exists(socket_path)
    wait_for("munged", munge_answers)

    for directory in ("state", "spool"):
        os.mkdir(os.path.join(work, directory))
    controller, node = free_ports(2)
    conf = os.path.join(work, "slurm.conf")
    user = subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
    with open(conf, "w") as f:
        f.write(f"""ClusterName=mockseqs
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort={controller}
SlurmdPort={node}
SlurmUser={user}
SlurmdUser={user}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={socket_path}
StateSaveLocation={work}/state
SlurmdSpoolDir={work}/spool
SlurmctldPidFile={work}/slurmctld.pid
SlurmdPidFile={work}/slurmd.pid
SlurmctldLogFile={work}/slurmctld.file.log
SlurmdLogFile={work}/slurmd.file.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SlurmdParameters=config_overrides
ReturnToService=2
NodeName=node1 NodeAddr=127.0.0.1 NodeHostname=localhost CPUs={cpus} RealMemory={memory} State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
""")
    env = dict(os.environ, SLURM_CONF=conf)
    ctld = daemons.start("slurmctld", [program("slurmctld"), "-D", "-i"], env=env)
    slurmd = daemons.start("slurmd", [program("slurmd"), "-D", "-N", "node1"], env=env)

    def idle():
        for name, process in (("slurmctld", ctld), ("slurmd", slurmd)):
            if process.poll() is not None:
                raise AssertionError(name + " ended: " + daemons.log(name))
        done = subprocess.run(["sinfo", "-h", "-o", "%T"], capture_output=True, text=True, env=env)
        return done.returncode == 0 and done.stdout.strip() == "idle"
    wait_for("the Slurm node", idle)
    return {"SLURM_CONF": conf}
