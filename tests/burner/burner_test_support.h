// Helpers of the burner tests (with the temporary folder of tests/support): reading an ISO image
// back with isoinfo (from genisoimage), and MD5 sums of files with md5sum.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace vz::testing {

// Content that differs per name, so a swapped or zero-filled file shows.
inline std::string Pattern(const std::string& seed, size_t size) {
    std::string out(size, '\0');
    unsigned x = 2166136261u;
    for (char c : seed) x = (x ^ static_cast<unsigned char>(c)) * 16777619u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>(x >> 16);
    }
    return out;
}

// Runs a program from an argument vector and returns its standard output ("" when it could not
// start). *status gets its exit status.
inline std::string RunTool(const std::vector<std::string>& argv, int* status = nullptr) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string out;
    if (r == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        int st = 0;
        waitpid(pid, &st, 0);
        if (status) *status = st;
    }
    close(pipe_fds[0]);
    return out;
}

// The image's primary volume id, as isoinfo reads it.
inline std::string VolumeId(const std::filesystem::path& image) {
    std::istringstream lines(RunTool({"isoinfo", "-d", "-i", image.string()}));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Volume id: ", 0) == 0) return line.substr(11);
    }
    return {};
}

// The image's size in 2048-byte blocks, as its primary volume descriptor gives it (0 when
// isoinfo cannot read it).
inline std::uint64_t VolumeBlocks(const std::filesystem::path& image) {
    std::istringstream lines(RunTool({"isoinfo", "-d", "-i", image.string()}));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Volume size is: ", 0) == 0) return std::stoull(line.substr(16));
    }
    return 0;
}

// Every file and folder of the image's Joliet tree ("/a", "/a/b.txt"), as isoinfo -J -f lists it.
inline std::vector<std::string> JolietPaths(const std::filesystem::path& image) {
    std::vector<std::string> paths;
    std::istringstream lines(RunTool({"isoinfo", "-J", "-f", "-i", image.string()}));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) paths.push_back(line);
    }
    return paths;
}

// Unpacks the image into `into` with xorriso, which reads the Joliet tree of an image without
// Rock Ridge (isoinfo cannot print Joliet names as UTF-8).
inline bool ExtractImage(const std::filesystem::path& image, const std::filesystem::path& into) {
    int status = -1;
    RunTool({"xorriso", "-local_charset", "UTF-8", "-osirrox", "on", "-indev", image.string(),
             "-extract", "/", into.string()},
            &status);
    return status == 0;
}

// Everything below a folder: relative path -> content, folders as "path/" -> "".
inline std::map<std::string, std::string> TreeOf(const std::filesystem::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string rel = std::filesystem::relative(e.path(), root).string();
        if (e.is_directory()) {
            tree[rel + "/"] = "";
        } else {
            tree[rel] = ReadFile(e.path());
        }
    }
    return tree;
}

}  // namespace vz::testing
