// Fetching the files an ".mrpack" index lists into the modpack folder.
//
// Which entries are fetched: those the client needs ("env" client word not
// exactly "unsupported"), with at least one address, whose path stays inside
// the folder, leads nowhere through the unfinished mark's name
// (store/folders.h) and names no file or folder already there (an override,
// or an earlier entry of the same path, wins). The others send nothing.
//
// The fetched ones run together over one transfer pool (bounded, connections
// reused), each streamed to a temporary sibling and checked against its
// SHA-512 (else its SHA-1, else its size) before it is put in place; a status
// outside 200-299 keeps nothing. A body stops past the entry's "fileSize", and
// past `max_size` bytes whatever "fileSize" says (the author's number).
// Progress "Fichier {i}/{n}..." (i and n counting every entry of the index)
// is sent in index order as each entry is reached, and the failure reported
// is the first in index order; the transfers still running are then stopped.
// However many folders the index names, a bounded number of them is held
// open at a time: the entries go in batches, each fetched whole before the
// next one's folders are opened (the folder's held ones released between).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "modpacks/errors/modpack_error.h"
#include "modpacks/mrpack/index.h"
#include "modpacks/store/folders.h"
#include "platform/http/transfer_pool.h"
#include "progress/progress.h"

namespace velmora::modpacks {

// The folders are made below `folder` without following a link (a link met
// is the disk error, at its entry's turn).
std::expected<void, ModpackError> download_index_files(const std::vector<MrpackFile>& files,
                                                       ModpackFolder& folder, const progress::Window& window,
                                                       std::uint64_t max_size = http::max_file_bytes);

}  // namespace velmora::modpacks
