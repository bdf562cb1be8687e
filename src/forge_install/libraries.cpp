/*
 * Turns Maven coordinates into files below the libraries folder, copying or downloading those not
 * there yet. ensure_libraries works in two passes: it first plans a Step per wanted library and
 * collects the download jobs, then starts the jobs together and settles the steps in list order.
 * ensure_library does the same for one entry, and resolve_artifact_ref uses it for bracketed
 * references. Paths are joined through fs::join_inside, and a library for which that gives none is
 * passed over.
 */
#include "forge_install/libraries.h"

#include <algorithm>
#include <set>

#include "downloads/download_jobs.h"
#include "forge_install/folders.h"
#include "loaders/maven.h"
#include "platform/crypto/digest.h"
#include "platform/fs/presence.h"
#include "platform/fs/safe_path.h"
#include "platform/text/ascii.h"
#include "platform/text/utf8.h"

namespace velmora::forge_install {

namespace {

namespace stdfs = std::filesystem;

std::optional<std::string> non_empty(const std::optional<std::string>& text) {
  if (text && !text->empty()) return text;
  return std::nullopt;
}

std::optional<stdfs::path> library_path(const LibraryContext& context, std::string_view coordinate,
                                        std::string& relative) {
  auto maven = loaders::maven_path(coordinate);
  if (!maven) return std::nullopt;
  // Set even when the join below refuses the path, so callers check the result before using
  // `relative`.
  relative = std::move(*maven);
  return fs::join_inside(context.libraries_dir, relative);
}

std::string download_url(const LibraryContext& context, const LibrarySource& source,
                         const std::string& relative) {
  if (source.artifact_url) return *source.artifact_url;
  // Repository "base" or "base/" with "g/a/1/a-1.jar" gives "base/g/a/1/a-1.jar".
  std::string url = source.repository.value_or(context.default_repository);
  if (!url.ends_with('/')) url += '/';
  return url + relative;
}

// How one wanted library becomes present, decided before anything is fetched.
struct Step {
  // `settled` is the default, so an entry the planning loop skips needs no work in the second
  // pass.
  enum class Kind { settled, copy, fetch } kind = Kind::settled;
  std::string coordinate;
  std::string url;  // fetch
  stdfs::path target;
  std::string relative;  // the target below "libraries"
  std::string entry;     // copy: the installer's "maven/..." entry
};

downloads::Job job_of(const Step& step, const LibrarySource& source) {
  downloads::Job job;
  job.url = step.url;
  job.destination = step.target;
  // A single "sha1" wins over the checksums. Of a list {A, B, C}, A becomes the digest while B and
  // C are also accepted; with neither, the job carries no digest. Lower-casing gives upper-case
  // hex the same text.
  if (source.sha1) {
    job.digest = crypto::Digest{crypto::Algorithm::sha1, text::ascii_lower(*source.sha1)};
  } else if (!source.checksums.empty()) {
    job.digest = crypto::Digest{crypto::Algorithm::sha1, text::ascii_lower(source.checksums.front())};
    for (std::size_t i = 1; i < source.checksums.size(); ++i)
      job.also_accepted.push_back(text::ascii_lower(source.checksums[i]));
  }
  job.size = source.size;
  job.trust_present = true;  // anything at the path counts, as for the libraries found present above
  return job;
}

std::expected<void, ForgeInstallError> copy_from_installer(const LibraryContext& context, const Step& step) {
  // The installer pointer is not tested here: a copy step is planned only when it is set and holds
  // the entry.
  return context.installer->extract_below(step.entry, context.libraries_dir, step.relative);
}

ForgeInstallError fetch_error(const Step& step, const http::DownloadError& error) {
  // Only an error that carries a status is worded with the library and its URL; one with status 0
  // is converted as it stands.
  if (error.status != 0)
    return ForgeInstallError::parse("library " + step.coordinate + " introuvable (" + step.url + ", code " +
                                    std::to_string(error.status) + ")");
  return error.as<ForgeInstallError>();
}

}  // namespace

std::optional<stdfs::path> library_file(const stdfs::path& libraries_dir, std::string_view coordinate) {
  auto relative = loaders::maven_path(coordinate);
  if (!relative) return std::nullopt;
  return fs::join_inside(libraries_dir, *relative);
}

LibrarySource source_of(const ForgeLibrary& library) {
  LibrarySource source{library.url, std::nullopt, std::nullopt, std::nullopt};
  if (const ForgeArtifact* artifact = library.artifact()) {
    source.artifact_url = artifact->url;
    source.sha1 = artifact->sha1;
    source.size = artifact->size;
  }
  return source;
}

LibrarySource find_source(const std::vector<ForgeLibrary>& libraries, std::string_view coordinate) {
  for (const ForgeLibrary& library : libraries) {
    if (library.name != coordinate) continue;
    LibrarySource source = source_of(library);
    // With empty texts turned into none, resolve_artifact_ref sees an entry whose URLs are "" as
    // having no source; source_of alone would leave them set.
    source.repository = non_empty(source.repository);
    source.artifact_url = non_empty(source.artifact_url);
    return source;
  }
  return {};
}

// `context.pool` must be set even when nothing has to be fetched, since the walk is built on it
// either way.
std::expected<std::vector<std::optional<stdfs::path>>, ForgeInstallError> ensure_libraries(
    const LibraryContext& context, const std::vector<WantedLibrary>& wanted) {
  std::vector<std::optional<stdfs::path>> paths(wanted.size());
  std::vector<Step> steps(wanted.size());
  std::vector<downloads::Job> jobs;
  std::set<stdfs::path> planned;  // a later library of the same path is served by the earlier one
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    std::string relative;
    paths[i] = library_path(context, wanted[i].coordinate, relative);
    // The path must exist before it is dereferenced. A repeated path keeps its slot in `paths` but
    // gets no step, so two jobs of one call do not write the same file and the first entry's
    // source is the one used.
    if (!paths[i] || !planned.insert(*paths[i]).second || fs::is_present(paths[i]->c_str())) continue;
    Step& step = steps[i];
    step.coordinate = wanted[i].coordinate;
    step.target = *paths[i];
    step.entry = "maven/" + relative;
    step.relative = relative;
    if (context.installer && context.installer->contains(step.entry)) {
      step.kind = Step::Kind::copy;
      continue;
    }
    step.kind = Step::Kind::fetch;
    step.url = download_url(context, wanted[i].source, relative);
    // Jobs are pushed in list order, one per fetch step, and the second pass calls walk.next()
    // once per fetch step, so results and steps stay matched. With A present, B in the installer,
    // C and D to fetch, the jobs are {C, D}: A is passed over, B copied, then next() answers for C
    // and D.
    jobs.push_back(job_of(step, wanted[i].source));
  }
  // Every download starts here; each library is then settled in list order.
  downloads::JobWalk walk(*context.pool, std::move(jobs));
  for (const Step& step : steps) {
    if (step.kind == Step::Kind::copy) {
      if (auto copied = copy_from_installer(context, step); !copied) return std::unexpected(copied.error());
    } else if (step.kind == Step::Kind::fetch) {
      if (auto fetched = walk.next(); !fetched)
        return std::unexpected(fetch_error(step, fetched.error().error));
    }
  }
  return paths;
}

std::expected<std::optional<stdfs::path>, ForgeInstallError> ensure_library(const LibraryContext& context,
                                                                            std::string_view coordinate,
                                                                            const LibrarySource& source) {
  auto paths = ensure_libraries(context, {{std::string(coordinate), source}});
  if (!paths) return std::unexpected(paths.error());
  return std::move(paths->front());
}

std::expected<std::string, ForgeInstallError> resolve_artifact_ref(
    const LibraryContext& context, std::string_view text, const std::vector<ForgeLibrary>& libraries) {
  // The length comes first because front() and back() need a non-empty text. "[g:a:v]" has 7
  // characters, so substr(1, 5) gives "g:a:v".
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::string(text);
  const std::string_view coordinate = text.substr(1, text.size() - 2);
  std::string relative;
  const auto target = library_path(context, coordinate, relative);
  if (!target) return std::string(text);
  if (fs::is_present(target->c_str())) return text::path_text(*target);

  const LibrarySource source = find_source(libraries, coordinate);
  // The default repository does not count here: a coordinate with no URL of its own and no
  // installer entry is taken for a file still to be produced.
  const bool fetchable = source.repository || source.artifact_url ||
                         (context.installer && context.installer->contains("maven/" + relative));
  if (!fetchable) {
    // A processor's output: only its folder is made ready.
    if (auto made = make_folders(target->parent_path()); !made) return std::unexpected(made.error());
    return text::path_text(*target);
  }
  if (auto present = ensure_library(context, coordinate, source); !present)
    return std::unexpected(present.error());
  return text::path_text(*target);
}

}  // namespace velmora::forge_install
