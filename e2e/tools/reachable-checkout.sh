# Sourced by e2e/run and e2e/bench/run when they run as root in a mount namespace of their own,
# from the checkout's top folder.
#
# There the program, its buses and the file manager's stand-in run as the user nobody, and read
# from the checkout (e2e/tools, say). Nobody cannot reach a checkout below a folder it may not
# enter (a fresh clone below a 0700 temporary folder), and a checkout below /tmp or /var/tmp would
# vanish under the suite's own empty ones. So the run goes on from a bind mount of the checkout at
# /mnt/source, on a file system of the run's own at /mnt whose folders every user can enter; what
# the run writes into the checkout (build/e2e, build/bench) still lands in it. The mounts go with
# the namespace.
go_to_reachable_checkout() {
  mkdir -p /mnt
  mount -t tmpfs -o mode=0755 tmpfs /mnt
  mkdir /mnt/source
  # "." is the working folder, which stays the checkout even when it lay below /mnt and is now
  # covered; its path, which mount would otherwise resolve, would lead into the new file system.
  mount --no-canonicalize --bind . /mnt/source
  cd /mnt/source
}
