#include "zelta/posted_payslips.h"

#include "zelta/records.h"

namespace zelta {

FileStatus read_posted(const std::string& bytes, const std::function<FileStatus()>& read)
{
    for (;;) {
        const FileStatus s = read();
        // A record of another length is the caller's to refuse, never passed over here.
        if (!s.ok() || bytes.size() != Recibos::kLength || !Recibos(bytes).unposted())
            return s;
    }
}

}  // namespace zelta
