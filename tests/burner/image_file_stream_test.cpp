// The files' data of an image as its reader takes it: libisofs' writer thread names the files (it
// opens their streams, and sees them empty), and ReadData hands out their bytes in that order,
// each padded to whole blocks, with the problems a file reports when it is not what the image was
// built from.
#include "burner/image_file_stream.h"

#include <gtest/gtest.h>
#include <libisofs/libisofs.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "burner_test_support.h"

namespace vz {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::string Padded(std::string content) {
    content.resize((content.size() + 2047) / 2048 * 2048, '\0');
    return content;
}

// Lays the streams out on this thread, lets a thread of its own name them as libisofs' writer
// does (in `order`), and reads the files' data 2 KiB at a time, as libburn does.
std::string ReadImageData(ImageFiles& files, const std::vector<IsoStream*>& streams,
                          const std::vector<std::size_t>& order, int* result = nullptr) {
    for (IsoStream* s : streams) files.Track(s);
    files.BeginLayout();
    std::vector<off_t> writer_sizes;
    std::atomic<bool> writer_ended{false};
    std::thread writer([&] {
        for (const std::size_t i : order) {
            writer_sizes.push_back(iso_stream_get_size(streams[i]));
            iso_stream_open(streams[i]);
            iso_stream_close(streams[i]);
        }
        writer_ended = true;
    });
    std::string out;
    unsigned char block[2048];
    int n = 0;
    while ((n = files.ReadData(block, sizeof block, [&] { return writer_ended.load(); })) > 0)
        out.append(reinterpret_cast<char*>(block), static_cast<std::size_t>(n));
    if (result) *result = n;
    writer.join();
    for (const off_t size : writer_sizes) EXPECT_EQ(size, 0) << "the writer writes no data";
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
    {"unchanged, read in pieces", (3u << 20) + 5, nullptr, ""},
    {"grown", 3000, [](const auto& f) { WriteFile(f, std::string(3001, 'g')); },
     "changed while it was written"},
    {"shrunk", 300000, [](const auto& f) { std::filesystem::resize_file(f, 1000); },
     "changed while it was written"},
    {"shrunk, read in pieces", 3u << 20,
     [](const auto& f) { std::filesystem::resize_file(f, (1u << 20) + 10); },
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
    {"removed, read in pieces", 2u << 20, [](const auto& f) { std::filesystem::remove(f); },
     "could not be read while it was written"},
};

TEST(ImageFilesData, BytesAndProblems) {
    for (const bool held : {false, true}) {
        for (const ChangeCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (held ? ", held open" : ""));
            TempDir dir;
            const auto file = dir / "file.bin";
            const std::string content = testing::Pattern(c.name, c.size);
            WriteFile(file, content);
            struct stat recorded {};
            ASSERT_EQ(::stat(file.c_str(), &recorded), 0);
            auto problems = std::make_shared<ImageProblems>();
            ImageFiles files(problems);
            IsoStream* iso =
                held ? files.NewHeldFileStream(FileStream::Open(file, nullptr), file.string())
                     : files.NewPathFileStream(file.string(), recorded);
            if (c.change) c.change(file);
            const std::string read = ReadImageData(files, {iso}, {0});
            const auto texts = problems->Take();
            // A file held open still reads what was opened, whatever the name now leads to.
            const bool held_keeps_it = held && (std::string(c.name).rfind("removed", 0) == 0 ||
                                                std::string(c.name) == "replaced by another file");
            if (*c.problem && !held_keeps_it) {
                ASSERT_EQ(texts.size(), 1u);
                EXPECT_EQ(texts[0], "\"" + file.string() + "\" " + c.problem);
            } else {
                EXPECT_TRUE(texts.empty());
                EXPECT_TRUE(read == Padded(content)) << "bytes differ";
            }
            EXPECT_EQ(read.size(), Padded(content).size()) << "the layout's size, whatever came";
            iso_stream_unref(iso);
        }
    }
}

// Many files, named in an order of the writer's own, arrive whole in that order; a file that is
// there twice (a hard link) is one file of the image, named once.
TEST(ImageFilesData, ManyFilesArriveWholeInTheWritersOrder) {
    TempDir dir;
    auto problems = std::make_shared<ImageProblems>();
    ImageFiles files(problems);
    std::vector<IsoStream*> streams;
    std::vector<std::string> contents;
    for (int i = 0; i < 600; ++i) {
        const auto file = dir / ("f" + std::to_string(i));
        const std::size_t size = i % 50 == 0   ? 0
                                 : i % 97 == 0 ? (1u << 20) + 4096 * i
                                               : 100 + i * 7;
        contents.push_back(testing::Pattern(file.string(), size));
        WriteFile(file, contents.back());
        struct stat st {};
        ::stat(file.c_str(), &st);
        streams.push_back(files.NewPathFileStream(file.string(), st));
    }
    std::filesystem::create_hard_link(dir / "f7", dir / "link");
    struct stat st {};
    ::stat((dir / "link").c_str(), &st);
    IsoStream* link = files.NewPathFileStream((dir / "link").string(), st);

    std::vector<std::size_t> order;
    std::string expected;
    for (std::size_t i = streams.size(); i-- > 0;) {
        order.push_back(i);
        expected += Padded(contents[i]);
    }
    streams.push_back(link);  // laid out, never named: libisofs writes f7 once
    int result = 0;
    const std::string read = ReadImageData(files, streams, order, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(files.DataSize(), static_cast<std::int64_t>(expected.size()));
    EXPECT_TRUE(read == expected);
    EXPECT_TRUE(problems->Take().empty());
    for (IsoStream* s : streams) iso_stream_unref(s);
}

// A writer that ends before it names every file, and a stop, end the reading with a failure
// instead of a wait for good.
TEST(ImageFilesData, WriterThatEndsEarlyOrAStopFailsTheRead) {
    TempDir dir;
    WriteFile(dir / "a", "alpha");
    WriteFile(dir / "b", "bravo");
    struct stat sa {
    }, sb{};
    ::stat((dir / "a").c_str(), &sa);
    ::stat((dir / "b").c_str(), &sb);
    {
        ImageFiles files(std::make_shared<ImageProblems>());
        std::vector<IsoStream*> streams = {files.NewPathFileStream((dir / "a").string(), sa),
                                           files.NewPathFileStream((dir / "b").string(), sb)};
        int result = 1;
        const std::string read = ReadImageData(files, streams, {0}, &result);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(read == Padded("alpha"));
        for (IsoStream* s : streams) iso_stream_unref(s);
    }
    {
        ImageFiles files(std::make_shared<ImageProblems>());
        IsoStream* a = files.NewPathFileStream((dir / "a").string(), sa);
        files.Track(a);
        files.BeginLayout();
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            files.Stop();
        });
        unsigned char block[2048];
        EXPECT_EQ(files.ReadData(block, sizeof block, [] { return false; }), -1);
        stopper.join();
        iso_stream_unref(a);
    }
}

}  // namespace
}  // namespace vz
