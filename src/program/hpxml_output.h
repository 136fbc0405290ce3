// What the program needs to write HPXML documents: the time a new one is
// created at.
#ifndef THERMOPT_HPXML_OUTPUT_H
#define THERMOPT_HPXML_OUTPUT_H

#include <cstddef>
#include <cstdio>

#include "thermopt/house.h"

namespace thermopt {

// The CreatedDateAndTime of a new document, "2026-12-24T10:00:00" in UTC:
// SOURCE_DATE_EPOCH's time where that holds a number of seconds (so that a
// run can be repeated byte for byte), else the current time.
void hpxml_time_now(char* buffer, std::size_t size);

// The folder a batch writes its documents into, one a row.
struct hpxml_folder {
    int fd;            // the folder, open
    const char* name;  // as given
    char created[32];  // every document's CreatedDateAndTime
    bool failed;       // some document could not be written
};

// Opens the folder `path` names for the documents, making it where it does
// not exist; one that exists must be an empty folder. Returns -1, or the exit
// status of a refusal once it is told on `told`: usage_error for a folder
// that is not empty or no folder, report_not_written for one that cannot be
// made or opened.
int open_hpxml_folder(const char* path, hpxml_folder& folder, std::FILE* told);

// Writes the document of the house of the batch's row at `line`, whose id
// is `id` (`id_length` bytes, none for 0), into a file of its own, named by
// the id made safe for a file name, or row-LINE.xml without one. The file is
// made anew (O_EXCL): a name the folder already holds, however the file
// system compares names, is refused with both rows named, and the folder is
// marked failed; so is a write that fails. The document is of `house`, the
// row's audit_house of `request`. False once told on `told`.
bool write_row_document(hpxml_folder& folder, long line, const char* id, std::size_t id_length,
                        const house_request& request, const house_result& house, std::FILE* told);

// Puts every document written on the disk and closes the folder. False,
// once told, when that fails or some document could not be written.
bool close_hpxml_folder(hpxml_folder& folder, std::FILE* told);

}  // namespace thermopt

#endif
