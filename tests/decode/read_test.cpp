// Reading inputs with a bound: files, folders, pipes and devices.
#include "decode/read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace folio::decode {
namespace {

namespace fs = std::filesystem;

// Opens the path, reads it with the bound, closes it.
ReadOutcome readPath(const std::string& path, size_t maxBytes, std::string& out, size_t extra = 0) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  ReadOutcome r = ReadBounded(fd, maxBytes, out, extra);
  ::close(fd);
  return r;
}

TEST(ReadBounded, FilesUpToTheBound) {
  fs::path dir = fs::temp_directory_path() / ("folio-read-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "f.txt").string();
  const std::string text(100000, 'x');
  std::ofstream(file, std::ios::binary) << text;
  struct Case {
    size_t maxBytes;
    ReadStatus status;
  } cases[] = {{text.size(), ReadStatus::Ok},
               {text.size() + 1, ReadStatus::Ok},
               {text.size() - 1, ReadStatus::TooLarge},
               {1, ReadStatus::TooLarge}};
  for (const Case& c : cases) {
    std::string out = "left over";
    ReadOutcome r = readPath(file, c.maxBytes, out, 64);
    EXPECT_EQ(r.status, c.status) << c.maxBytes;
    if (r.ok()) {
      EXPECT_EQ(out, text);
      EXPECT_GE(out.capacity(), text.size() + 64);
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
  std::string out;
  ReadOutcome folder = readPath(dir.string(), 1000, out);
  EXPECT_EQ(folder.status, ReadStatus::Failed);
  EXPECT_EQ(folder.errnum, EISDIR);
  std::ofstream(dir / "empty");
  EXPECT_TRUE(readPath((dir / "empty").string(), 1, out).ok());
  EXPECT_EQ(out, "");
  fs::remove_all(dir);
}

// An endless device and a pipe that never closes stop at the bound.
TEST(ReadBounded, EndlessInputsStopAtTheBound) {
  std::string out;
  EXPECT_EQ(readPath("/dev/zero", 300000, out).status, ReadStatus::TooLarge);

  // The writer learns that the reader has gone from a failed write, not from a signal.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([w = fds[1]] {
    const std::string chunk(4096, 'y');
    // Writes until the reader has gone; the bound, not the end of the pipe, stops the read.
    while (::write(w, chunk.data(), chunk.size()) > 0) {
    }
    ::close(w);
  });
  ReadOutcome r = ReadBounded(fds[0], 70000, out);
  ::close(fds[0]);
  writer.join();
  EXPECT_EQ(r.status, ReadStatus::TooLarge);

  ASSERT_EQ(::pipe(fds), 0);
  const std::string exact(70000, 'z');
  std::thread exactWriter([w = fds[1], &exact] {
    EXPECT_EQ(::write(w, exact.data(), exact.size()), static_cast<ssize_t>(exact.size()));
    ::close(w);
  });
  r = ReadBounded(fds[0], exact.size(), out);
  exactWriter.join();
  ::close(fds[0]);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(out, exact);
}

TEST(ReadBounded, SizeText) {
  EXPECT_EQ(SizeText(kMaxDataBytes), "1 GiB");
  EXPECT_EQ(SizeText(kMaxConfigBytes), "64 MiB");
  EXPECT_EQ(SizeText(1536), "1536 bytes");
  EXPECT_EQ(SizeText(3072), "3 KiB");
  EXPECT_EQ(SizeText(size_t{1} << 40), "1 TiB");
  EXPECT_EQ(SizeText(size_t{2} << 50), "2048 TiB");
  EXPECT_EQ(SizeText(0), "0 bytes");
}

}  // namespace
}  // namespace folio::decode
