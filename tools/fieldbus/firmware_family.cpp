// fieldbus firmware: the USB DeviceNet converter's firmware through Tessel's loader operations:
// the running version and information record, and the download of an image file in blocks.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "DevicenetResults.h"
#include "Tessel.h"
#include "tools/fieldbus/devicenet/connection.h"
#include "tools/fieldbus/families.h"
#include "tools/fieldbus/support/arguments.h"
#include "tools/fieldbus/support/output.h"
#include "tools/fieldbus/support/progress.h"

namespace fieldbus::tools {

namespace {

constexpr uint16_t kDefaultBlockSize = 1024;
constexpr uint32_t kMaxImageSize = 16u << 20;  // no converter's flash comes near it
constexpr size_t kMaxBlocks = 0x10000;         // block numbers 0 to 65535

struct FirmwareArgs {
    std::string usb = "sim";
    std::string file;
    std::string name;
    unsigned blockSize = kDefaultBlockSize;
    bool record = false;
};
FirmwareArgs& Args() {
    static FirmwareArgs args;
    return args;
}

int Finish(bool ok) {
    Output::Get().Finish(ok);
    return ok ? kExitOk : kExitFailed;
}

std::unique_ptr<DevicenetConnection> Open() {
    DevicenetTarget target;
    target.usb = Args().usb;
    return OpenDevicenet(target, true);
}

// Into the loader unless the converter is there already.
bool EnterDownloadMode(DevicenetConnection& c) {
    if (c.Api().Load_InDownloadMode(c.Module()) == DNET_RES_OK) {
        Output::Get().Note("the converter is in download mode");
        return true;
    }
    c.Show("Load_IntoDownloadMode", "", c.Api().Load_IntoDownloadMode(c.Module()));
    if (c.Show("Load_InDownloadMode", "", c.Api().Load_InDownloadMode(c.Module())) == DNET_RES_OK)
        return true;
    std::fprintf(stderr,
                 "the converter did not enter download mode: unplug it, plug it in again and "
                 "retry; if it still refuses, its firmware may not support downloads\n");
    return false;
}

bool ShowRecord(DevicenetConnection& c) {
    char name[TESSEL_FIRMWARE_NAME_SIZE] = {};
    uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint16_t crc = 0;
    uint32_t size = 0;
    if (c.Show("Load_GetFirmwareInfo", "",
               c.Api().Load_GetFirmwareInfo(c.Module(), name, &year, &month, &day, &hour, &minute,
                                            &second, &crc, &size)) != DNET_RES_OK)
        return false;
    char date[32];
    std::snprintf(date, sizeof date, "20%02u-%02u-%02u %02u:%02u:%02u", year, month, day, hour,
                  minute, second);
    char crcText[8];
    std::snprintf(crcText, sizeof crcText, "0x%04X", crc);
    Output& out = Output::Get();
    out.Field("name", std::string(name, sizeof name));
    out.Field("date", date);
    out.Field("crc", crcText);
    out.Field("size", size, std::to_string(size) + " bytes");
    return true;
}

}  // namespace

void AddFirmwareCommands(CLI::App& family, CommandTree& tree) {
    family
        .add_option("--usb", Args().usb,
                    "the converter: COMn, n, a device path, or sim (default: a simulated one)")
        ->check(UsbDeviceCheck(254) | CLI::IsMember({"sim"}));

    CLI::App* info = tree.Leaf(family, "info", "the running firmware's version (and record)", [] {
        auto c = Open();
        if (!c) return Finish(false);
        char version[8];
        std::snprintf(version, sizeof version, "%04X", c->Api().GetFirmwareVersion(c->Module()));
        Output::Get().Field("firmware version", version);
        if (!Args().record) return Finish(true);
        Output::Get().Note(
            "reading the information record: the converter stays in download mode until a "
            "download completes or it is plugged in again");
        return Finish(EnterDownloadMode(*c) && ShowRecord(*c));
    });
    info->add_flag("--record", Args().record,
                   "also read the information record (enters download mode)");

    CLI::App* download = tree.Leaf(family, "download", "download a firmware image FILE", [] {
        FirmwareArgs& a = Args();
        std::ifstream in(a.file, std::ios::binary);
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        if (image.empty()) throw UsageError("FILE: " + a.file + " is empty or cannot be read");
        if (image.size() > kMaxImageSize)
            throw UsageError("FILE: " + std::to_string(image.size()) + " bytes is not an image");
        // Block numbers are 16-bit: more blocks would send two blocks under one number.
        const size_t blocks = (image.size() + a.blockSize - 1) / a.blockSize;
        if (blocks > kMaxBlocks)
            throw UsageError("--block-size: " + std::to_string(a.blockSize) + " makes " +
                             std::to_string(blocks) + " blocks of " + std::to_string(image.size()) +
                             " bytes, more than the " + std::to_string(kMaxBlocks) +
                             " block numbers; use at least " +
                             std::to_string((image.size() + kMaxBlocks - 1) / kMaxBlocks));
        std::string name = a.name;
        if (name.empty()) {
            name = a.file.substr(a.file.find_last_of('/') + 1);
            name = name.substr(0, name.find_last_of('.'));
        }
        name.resize(TESSEL_FIRMWARE_NAME_SIZE, ' ');
        struct stat st {};
        const time_t when = stat(a.file.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
        std::tm t{};
        localtime_r(&when, &t);

        auto c = Open();
        if (!c) return Finish(false);
        const uint16_t crc =
            c->Api().Load_CalculatedCRC(image.data(), static_cast<uint32_t>(image.size()));
        char crcText[8];
        std::snprintf(crcText, sizeof crcText, "0x%04X", crc);
        Output::Get().Field("image", a.file,
                            a.file + ", " + std::to_string(image.size()) + " bytes");
        Output::Get().Field("crc", crcText, std::string(crcText) + " (CRC-16/XMODEM)");
        if (!EnterDownloadMode(*c)) return Finish(false);
        if (c->Show("Load_SendFirmwareInfo",
                    "\"" + name + "\", " + crcText + ", " + std::to_string(image.size()) + " bytes",
                    c->Api().Load_SendFirmwareInfo(
                        c->Module(), name.data(), static_cast<uint8_t>(t.tm_year % 100),
                        static_cast<uint8_t>(t.tm_mon + 1), static_cast<uint8_t>(t.tm_mday),
                        static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min),
                        static_cast<uint8_t>(t.tm_sec), crc,
                        static_cast<uint32_t>(image.size()))) != DNET_RES_OK) {
            std::fprintf(stderr,
                         "the converter refused the information record; it stays in download "
                         "mode: run the download again\n");
            return Finish(false);
        }
        ProgressBar bar("downloading", image.size());
        uint32_t block = 0;  // below kMaxBlocks: checked above
        for (size_t at = 0; at < image.size(); at += a.blockSize, ++block) {
            const auto n = static_cast<uint16_t>(std::min<size_t>(a.blockSize, image.size() - at));
            const uint16_t r = c->Api().Load_SendFirmwareData(
                c->Module(), static_cast<uint16_t>(block), image.data() + at, n);
            if (r != DNET_RES_OK) {
                bar.Finish();
                c->Show("Load_SendFirmwareData", "block " + std::to_string(block), r);
                std::fprintf(stderr,
                             "the converter refused block %u of %zu: it keeps its old firmware "
                             "and stays in download mode; check the image (and --block-size) and "
                             "run the download again\n",
                             block, blocks);
                return Finish(false);
            }
            bar.Update(at + n);
        }
        bar.Finish();
        Output::Get().Field("blocks", block);
        Output::Get().Note("download complete: the converter starts the new firmware");
        return Finish(true);
    });
    download->add_option("FILE", Args().file, "the image file")
        ->required()
        ->check(CLI::ExistingFile);
    download
        ->add_option("--name", Args().name,
                     "firmware name, up to 12 characters (default: "
                     "the file name)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                if (text.size() > TESSEL_FIRMWARE_NAME_SIZE)
                    return "'" + text + "' has more than 12 characters";
                for (char ch : text)
                    if (ch < 0x20 || ch > 0x7E)
                        return "'" + text + "' has a non-printable character";
                return "";
            },
            "TEXT"));
    download->add_option("--block-size", Args().blockSize, "bytes per block (default 1024)")
        ->transform(Range(1, TESSEL_MAX_BLOCK_DATA));
}

}  // namespace fieldbus::tools
