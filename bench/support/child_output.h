#pragma once
// Runs this bench's own program as a child and collects what it prints: the benches that
// time a whole process (start-up, close) measure it from outside.

#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct ChildOutput {
    bool started = false;
    std::string text;  // standard output, up to the end (or the first line)
    int status = 0;    // as waitpid gives it
};

// Starts `args[0]` with `args`, reads its standard output (to its end, or only up to the
// first line when `first_line_only`), then waits for it to end.
inline ChildOutput spawn_and_read(const std::vector<std::string>& args, bool first_line_only)
{
    ChildOutput result;
    int out[2];
    if (args.empty() || pipe(out) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    result.started = true;
    char buffer[64];
    ssize_t n = 0;
    while (!(first_line_only && result.text.find('\n') != std::string::npos)
           && (n = read(out[0], buffer, sizeof buffer)) > 0)
        result.text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    waitpid(pid, &result.status, 0);
    return result;
}
