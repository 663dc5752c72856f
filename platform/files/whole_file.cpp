/*
 * Appends blocks from a handle until a read returns none, or drops them all on a refusal or an
 * excess.
 */
#include "platform/files/whole_file.h"

namespace quorvex {

WholeFile ReadWholeFile(HostFiles& host, int handle, std::size_t max_size) {
    WholeFile file;
    char block[4096];
    for (;;) {
        const HostTransfer read = host.Read(handle, block, sizeof block);
        if (read.error) {
            file.error = read.error;
            break;
        }
        if (read.count == 0) {
            host.Close(handle);
            return file;
        }
        // The bytes held never exceed max_size, so the subtraction cannot wrap; with a limit of
        // 10, ten bytes pass and an eleventh is too big.
        if (read.count > max_size - file.bytes.size()) {
            file.too_big = true;
            break;
        }
        file.bytes.append(block, read.count);
    }
    host.Abandon(handle);
    file.bytes.clear();
    return file;
}

}  // namespace quorvex
