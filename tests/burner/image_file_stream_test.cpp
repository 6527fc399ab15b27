// The image's file streams as libisofs uses them (open, read to the end, close): the bytes, and
// the problems they report when a file is not what the image was built from. With the
// read-ahead and without it.
#include "burner/image_file_stream.h"

#include <gtest/gtest.h>
#include <libisofs/libisofs.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>

#include "burner_test_support.h"

namespace vz {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Reads a stream the way libisofs' writer does: open, 2 KiB reads up to the size, close.
std::string ReadAll(IsoStream* stream) {
    std::string out;
    if (iso_stream_open(stream) < 0) return "<open failed>";
    char block[2048];
    const off_t size = iso_stream_get_size(stream);
    while (static_cast<off_t>(out.size()) < size) {
        const int n = iso_stream_read(stream, block, sizeof block);
        if (n <= 0) break;
        out.append(block, static_cast<size_t>(n));
    }
    iso_stream_close(stream);
    return out;
}

struct ChangeCase {
    const char* name;
    size_t size;
    std::function<void(const std::filesystem::path&)> change;  // after the scan, before the read
    const char* problem;                                       // "" for none
};

const ChangeCase kCases[] = {
    {"unchanged small", 1500, nullptr, ""},
    {"unchanged large", 700000, nullptr, ""},
    {"grown", 3000, [](const auto& f) { WriteFile(f, std::string(3001, 'g')); },
     "changed while it was written"},
    {"shrunk", 300000, [](const auto& f) { std::filesystem::resize_file(f, 1000); },
     "changed while it was written"},
    {"same size, new bytes", 5000,
     [](const auto& f) {
         struct stat st {};
         ::stat(f.c_str(), &st);
         WriteFile(f, std::string(5000, 'n'));
         const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 2, 0}};
         ::utimensat(AT_FDCWD, f.c_str(), later, 0);
     },
     "changed while it was written"},
    {"replaced by another file", 4000,
     [](const auto& f) {
         WriteFile(f.string() + ".new", std::string(4000, 'r'));
         std::filesystem::rename(f.string() + ".new", f);
     },
     "changed while it was written"},
    {"removed", 2500, [](const auto& f) { std::filesystem::remove(f); },
     "could not be read while it was written"},
};

class FileStreamChanges : public ::testing::TestWithParam<bool> {};

TEST_P(FileStreamChanges, BytesAndProblems) {
    const bool read_ahead_on = GetParam();
    for (const ChangeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "file.bin";
        const std::string content = testing::Pattern(c.name, c.size);
        WriteFile(file, content);
        struct stat recorded {};
        ASSERT_EQ(::stat(file.c_str(), &recorded), 0);
        if (c.change) c.change(file);

        auto problems = std::make_shared<ImageProblems>();
        IsoStream* stream = NewPathFileStream(file.string(), recorded, problems);
        FileReadAhead read_ahead;
        if (read_ahead_on) {
            read_ahead.Track(stream);
            read_ahead.Start();
        }
        const std::string read = ReadAll(stream);
        read_ahead.Stop();
        const auto texts = problems->Take();
        if (*c.problem) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], "\"" + file.string() + "\" " + c.problem);
        } else {
            EXPECT_TRUE(texts.empty());
            EXPECT_TRUE(read == content) << "bytes differ";
        }
        EXPECT_EQ(read.size(), c.change ? read.size() : c.size);
        iso_stream_unref(stream);
    }
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, FileStreamChanges, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "on" : "off"; });

// Many small files read ahead on several threads arrive whole, in whatever order they are taken.
TEST(FileReadAhead, ManyFilesArriveWhole) {
    TempDir dir;
    auto problems = std::make_shared<ImageProblems>();
    FileReadAhead read_ahead;
    std::vector<IsoStream*> streams;
    std::vector<std::string> contents;
    for (int i = 0; i < 600; ++i) {
        const auto file = dir / ("f" + std::to_string(i));
        contents.push_back(testing::Pattern(file.string(), 100 + i * 7));
        WriteFile(file, contents.back());
        struct stat st {};
        ::stat(file.c_str(), &st);
        streams.push_back(NewPathFileStream(file.string(), st, problems));
        read_ahead.Track(streams.back());
    }
    read_ahead.Start();
    for (size_t i = 0; i < streams.size(); ++i) {
        EXPECT_TRUE(ReadAll(streams[i]) == contents[i]) << i;
    }
    read_ahead.Stop();
    EXPECT_TRUE(problems->Take().empty());
    for (IsoStream* s : streams) iso_stream_unref(s);
}

}  // namespace
}  // namespace vz
