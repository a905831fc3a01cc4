# A mount namespace of a script's own, for the end-to-end tests and the
# benchmark scripts that mount disks (sourced by them; the unit tests make
# theirs through OwnMountNamespace in Mounts.h).
#
# A disk mounted where every process sees it is copied into each mount
# namespace made while it is mounted (a unit test that mounts makes one): an
# unmount then takes it away only here, the copy keeps the file system alive,
# unflushed, and the disk mounted again lacks what was just written to it. So
# a script run as root does its mounting in a namespace of its own, which no
# other process copies from, and whose mounts go when its processes end.
#
# The namespace the script was started in stays open to it as the descriptor
# QP_OUTER_MOUNT_NAMESPACE_FD.

# Whether this script runs in a mount namespace of its own: not the one it
# was started in.
qp_in_own_mount_namespace() {
    local outer
    [[ -n "${QP_OUTER_MOUNT_NAMESPACE_FD:-}" ]] &&
        outer=$(readlink "/proc/self/fd/$QP_OUTER_MOUNT_NAMESPACE_FD") && [[ "$outer" == mnt:* ]] &&
        [[ "$(readlink /proc/self/ns/mnt)" != "$outer" ]]
}

# Runs the script SCRIPT again, with the ARGUMENTS given, in a mount
# namespace of its own where it may make one (as root), and returns where it
# may not or runs in one already. Called before anything is mounted, as
#     qp_own_mount_namespace "$0" "$@"
# Nothing mounted in there reaches the namespace it came from (private
# propagation). The script runs as a child of unshare, which sends it the
# termination signal when it is killed itself (CTest kills a test that ran
# out of time): the script's EXIT trap then still takes its mounts away,
# ends its servers and lets its loop devices go.
qp_own_mount_namespace() {
    local script=$1
    shift
    [[ $(id -u) == 0 ]] && ! qp_in_own_mount_namespace && unshare --mount true 2>/dev/null || return 0
    exec {QP_OUTER_MOUNT_NAMESPACE_FD}</proc/self/ns/mnt
    export QP_OUTER_MOUNT_NAMESPACE_FD
    exec unshare --mount --propagation private --kill-child=SIGTERM bash "$script" "$@"
}

# Runs the command given in the mount namespace the script was started in,
# the one the processes beside it share and copy theirs from.
qp_in_outer_mount_namespace() {
    nsenter --mount="/proc/self/fd/$QP_OUTER_MOUNT_NAMESPACE_FD" "$@"
}
