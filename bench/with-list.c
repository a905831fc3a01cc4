/* Start-up measurement helper: puts a prepared note-file list into the fresh
 * configuration folder that the probe gives every start, then becomes the
 * program. Written in C and linked statically so that preparing the list
 * adds well under a millisecond to the measured start (a shell with mkdir
 * and cp added 25-40 ms, more than the differences being measured).
 *
 * Usage: with-list LIST PROGRAM [ARGS...]   (reads XDG_CONFIG_HOME) */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static int make_folder(const char *path)
{
    if (mkdir(path, 0700) == 0 || errno == EEXIST)
        return 0;
    perror(path);
    return -1;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s LIST PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const char *config = getenv("XDG_CONFIG_HOME");
    if (!config || !*config) {
        fprintf(stderr, "%s: XDG_CONFIG_HOME is not set\n", argv[0]);
        return 2;
    }

    char folder[4096], target[4096];
    snprintf(folder, sizeof folder, "%s/Quillpads", config);
    snprintf(target, sizeof target, "%s/Quillpads File List.qppref", folder);
    if (make_folder(config) != 0 || make_folder(folder) != 0)
        return 2;

    const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    const int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) {
        perror(in < 0 ? argv[1] : target);
        return 2;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = read(in, buffer, sizeof buffer)) > 0) {
        if (write(out, buffer, (size_t)n) != n) {
            perror(target);
            return 2;
        }
    }
    if (n < 0 || close(out) != 0) {
        perror(target);
        return 2;
    }
    close(in);

    execv(argv[2], argv + 2);
    perror(argv[2]);
    return 127;
}
