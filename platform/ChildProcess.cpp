/*
 * Spawns a program with its standard streams on /dev/null, waits for that one child and turns the
 * outcome into a single number.
 */
#include "platform/ChildProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vendrel {

int RunTool(const std::vector<std::string>& Argv)
{
    if (Argv.empty())
        return -1;
    std::vector<char*> Args;
    for (const std::string& A : Argv)
        Args.push_back(const_cast<char*>(A.c_str()));
    Args.push_back(nullptr);

    posix_spawn_file_actions_t Actions;
    if (posix_spawn_file_actions_init(&Actions) != 0)
        return -1;
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added, so standard error copies a descriptor 1 that
    // is already on /dev/null.
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    pid_t Child = -1;
    const int Started = posix_spawnp(&Child, Args[0], &Actions, nullptr, Args.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Started != 0)
        return -1;
    int Status = 0;
    while (waitpid(Child, &Status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A tool that exits with 3 gives 3; one ended by a signal has no exit status and gives -1.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

} // namespace vendrel
