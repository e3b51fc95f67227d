// The updater's speed against reference tools, run side by side: CRC-32 of
// a 1 GiB file against zlib's crc32() in a plain loop and cksum; an HTTP and
// an FTP download of a 200 MB file from local servers against curl; the plan
// for a list of 10,000 entries over 10,000 installed files (warm cache).
// Prints the best of several runs per side and the ratio of throughputs.
//
//   updater_bench WORK_DIR SERVER_SCRIPTS_DIR [crc|http|ftp|plan ...]

#include "updater/crc32file.h"
#include "updater/ftpclient.h"
#include "updater/ftplistener.h"
#include "updater/updateplan.h"
#include "updater/webfiledownload.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

extern char** environ;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double bestOf(int runs, const std::function<void()>& fn) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Runs ours and theirs alternately, so that both see the same load.
std::pair<double, double> duel(int runs, const std::function<void()>& ours,
                               const std::function<void()>& theirs) {
    double a = 1e30, b = 1e30;
    for (int i = 0; i < runs; ++i) {
        a = std::min(a, bestOf(1, ours));
        b = std::min(b, bestOf(1, theirs));
    }
    return {a, b};
}

void command(const std::string& cmd) {
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
}

// Throughput ratio ours / theirs (above 1: ours is faster).
void report(const char* what, double ours, double theirs, const char* tool, double goal) {
    const double ratio = theirs / ours;
    std::printf("%-34s ours %8.3f s   %-14s %8.3f s   ratio %.2fx (goal >= %.2fx) %s\n", what, ours,
                tool, theirs, ratio, goal, ratio >= goal ? "ok" : "BELOW GOAL");
}

void makeFile(const std::string& path, int64_t bytes) {
    if (fs::exists(path) && static_cast<int64_t>(fs::file_size(path)) == bytes)
        return;
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    uint32_t x = 12345;
    for (char& c : block) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    for (int64_t done = 0; done < bytes; done += static_cast<int64_t>(block.size())) {
        block[0] = static_cast<char>(done >> 20);
        out.write(block.data(), static_cast<std::streamsize>(
                                    std::min<int64_t>(bytes - done, int64_t(block.size()))));
    }
}

uint32_t zlibLoop(const std::string& path) {
    // zlib's crc32() over the same 1 MiB reads the updater makes.
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<unsigned char> buf(size_t(1) << 20);
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        crc = crc32(crc, buf.data(), static_cast<uInt>(n));
    std::fclose(f);
    return static_cast<uint32_t>(crc);
}

struct Server {
    pid_t pid = -1;
    int port = 0;
    Server(std::vector<std::string> argv) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_adddup2(&a, fds[1], 1);
        posix_spawn_file_actions_addclose(&a, fds[0]);
        std::vector<char*> args;
        for (auto& s : argv)
            args.push_back(s.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid, args[0], &a, nullptr, args.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&a);
        ::close(fds[1]);
        std::string line;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fds[0]);
        port = std::atoi(line.c_str());
    }
    ~Server() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

void spin(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

uint32_t fileCrc32OrZero(const std::string& path) {
    return vela::fileCrc32(path).value_or(0);
}

bool sameFile(const std::string& a, const std::string& b) {
    return fileCrc32OrZero(a) == fileCrc32OrZero(b);
}

struct FtpWait : vela::FtpListener {
    int connected = -1;
    int complete = -1;
    void OnConnectResult(bool ok) override { connected = ok; }
    void OnFileRecvComplete(bool ok) override { complete = ok; }
};

struct NullHost : vela::PlanHost {
    void entryRefused(const std::string&, const std::string&) override {}
    void setStepLabels(const std::string&, const std::string&, const std::string&) override {}
    bool askWriteRetry(const std::string&) override { return false; }
    void endRun() override {}
    void showNoUpdateNotice(const std::string&) override {}
    void finish() override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: updater_bench WORK_DIR SERVER_SCRIPTS_DIR [PART...]\n");
        return 2;
    }
    std::vector<std::string> parts(argv + 3, argv + argc);
    auto wanted = [&](const char* part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    QCoreApplication app(argc, argv);
    const std::string work = fs::absolute(argv[1]).string();
    const std::string scripts = fs::absolute(argv[2]).string();
    const std::string python = "/usr/bin/python3";
    fs::create_directories(work + "/www");
    fs::create_directories(work + "/out");

    // CRC-32 of 1 GiB, warm cache.
    if (wanted("crc")) {
        const std::string gib = work + "/crc.bin";
        makeFile(gib, int64_t(1) << 30);
        zlibLoop(gib);
        uint32_t ours = 0, theirs = 0;
        const double tOurs = bestOf(3, [&] { ours = fileCrc32OrZero(gib); });
        const double tZlib = bestOf(3, [&] { theirs = zlibLoop(gib); });
        const double tCksum = bestOf(3, [&] { command("cksum '" + gib + "'"); });
        if (ours != theirs)
            std::printf("CRC MISMATCH %08x %08x\n", ours, theirs);
        report("CRC-32 1 GiB vs zlib loop", tOurs, tZlib, "zlib loop", 0.95);
        report("CRC-32 1 GiB vs cksum", tOurs, tCksum, "cksum", 0.0);
    }

    // HTTP download of 200 MB.
    const std::string big = work + "/www/big.bin";
    makeFile(big, 200ll * 1000 * 1000);
    if (wanted("http")) {
        Server http({python, scripts + "/httpserver.py", work + "/www"});
        const std::string url = "http://127.0.0.1:" + std::to_string(http.port) + "/big.bin";
        const std::string local = work + "/out/http.bin";
        const auto [tWeb, tCurl] = duel(
            5,
            [&] {
                vela::WebFileDownload d;
                bool done = false;
                QObject::connect(&d, &vela::WebFileDownload::downComplete,
                                 [&](const QString&, quint32) { done = true; });
                QObject::connect(&d, &vela::WebFileDownload::downFailed,
                                 [&](quint32, const QString& m) {
                                     std::fprintf(stderr, "failed: %s\n", m.toUtf8().constData());
                                     done = true;
                                 });
                d.start({url, local, 0, {}, {}});
                spin([&] { return done; });
            },
            [&] { command("curl -sS -o '" + local + "' " + url); });
        if (!sameFile(local, big))
            std::printf("HTTP FILE DIFFERS\n");
        report("HTTP 200 MB download", tWeb, tCurl, "curl -o", 0.9);
    }

    // FTP download of the same file.
    if (wanted("ftp")) {
        Server ftp({python, scripts + "/ftpserver.py", work + "/www", "bench", "secret"});
        const std::string local = work + "/out/ftp.bin";
        const std::string url =
            "ftp://bench:secret@127.0.0.1:" + std::to_string(ftp.port) + "/big.bin";
        const auto [tFtp, tCurl] = duel(
            5,
            [&] {
                FtpWait wait;
                vela::FtpClient client(&wait);
                client.connect("127.0.0.1", "bench", "secret", static_cast<uint16_t>(ftp.port));
                spin([&] { return wait.connected != -1; });
                client.RecvFile(local, "/big.bin");
                spin([&] { return wait.complete != -1; });
                client.close();
            },
            [&] { command("curl -sS -o '" + local + "' " + url); });
        if (!sameFile(local, big))
            std::printf("FTP FILE DIFFERS\n");
        report("FTP 200 MB download", tFtp, tCurl, "curl ftp://", 0.9);
    }
    fs::remove(work + "/out/http.bin");
    fs::remove(work + "/out/ftp.bin");

    // Plan of 10,000 entries over 10,000 installed files; one in ten changed.
    if (!wanted("plan"))
        return 0;
    const std::string install = work + "/install/";
    fs::create_directories(install + "sub");
    std::string list = "[GENERAL]\nFILE_COUNT=10000\nDEST_PATH=http://h/\n";
    for (int i = 1; i <= 10000; ++i) {
        const std::string name = "sub\\f" + std::to_string(i) + ".dat";
        const std::string path = install + "sub/f" + std::to_string(i) + ".dat";
        std::string bytes(1000 + i % 5000, static_cast<char>(i));
        if (!fs::exists(path))
            std::ofstream(path, std::ios::binary) << bytes;
        uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                                   reinterpret_cast<const Bytef*>(bytes.data()),
                                                   static_cast<uInt>(bytes.size())));
        if (i % 10 == 0)
            crc ^= 1;
        list += "[FILE_" + std::to_string(i) + "]\nPATHNAME=" + name +
                "\nFILESIZE=" + std::to_string(bytes.size()) + "\nFILECRC=" + std::to_string(crc) +
                "\nFILEVER=1.0\nUPDATETYPE=RENAME\n";
    }
    std::ofstream(work + "/list.ini", std::ios::binary) << list;
    size_t planned = 0;
    NullHost host;
    auto buildOnce = [&] {
        vela::UpdatePlan plan;
        vela::PlanOptions options;
        options.createSubFolders = false;
        vela::buildPlan(work + "/list.ini", install, vela::TransportMode{}, plan, host, options);
        planned = plan.entries.size();
    };
    buildOnce(); // warm the cache
    const double tPlan = bestOf(3, buildOnce);
    std::printf("%-34s ours %8.3f s   (goal < 2 s) %s, %zu planned\n", "plan 10,000 entries", tPlan,
                tPlan < 2.0 ? "ok" : "ABOVE GOAL", planned);
    return 0;
}
