/*
 * Downloads a manifest's mods in three passes: resolve all entries, turn the downloadable ones
 * into jobs, then run the jobs. Progress texts are attached to the jobs instead of being sent
 * while the list is built, so the page sees them as the downloads advance. Results are matched to
 * manifest entries by index alone.
 */
#include "modpacks/curseforge/mod_files.h"

#include <functional>
#include <optional>
#include <utility>

#include "downloads/download_jobs.h"
#include "modpacks/content/item_files.h"
#include "platform/fs/safe_path.h"
#include "platform/http/transfer_pool.h"

namespace velmora::modpacks {
namespace {

std::string resolving_text(std::size_t i, std::size_t n) {
  return "Résolution du mod " + std::to_string(i) + "/" + std::to_string(n) + "...";
}

// The texts a job's turn sends: those of the entries since the previous job.
std::function<void()> say(const progress::Window& window, std::vector<std::string> texts) {
  return [window, texts = std::move(texts)] {
    for (const std::string& text : texts) progress::emit(window, text);
  };
}

}  // namespace

std::expected<ModFiles, ModpackError> fetch_mod_files(const CurseForgeApi& api,
                                                      const std::vector<CurseForgeFileRef>& files,
                                                      const std::filesystem::path& mods,
                                                      const progress::Window& window) {
  http::TransferPool pool;
  // On a refusal `files` holds just the entries resolved before it and `stop` holds the error, so
  // the loop below runs over the resolved entries while n stays the manifest's count.
  CurseForgeFiles resolved = fetch_curseforge_files(pool, api, files);
  const std::size_t n = files.size();
  ModFiles out;
  std::vector<downloads::Job> jobs;
  std::vector<std::string> pending;
  for (std::size_t i = 0; i < resolved.files.size(); ++i) {
    const CurseForgeFileData& file = resolved.files[i];
    pending.push_back(resolving_text(i + 1, n));
    if (!file.download_url) {
      out.missing.push_back(files[i].project_id);
      continue;
    }
    // Such an entry lands in neither list, but its resolving text stays in `pending`.
    if (!fs::is_safe_component(file.file_name)) continue;
    pending.push_back("Téléchargement de " + file.display_name + " (" + std::to_string(i + 1) + "/" +
                      std::to_string(n) + ")...");
    downloads::Job job;
    job.url = browser_url(*file.download_url);
    job.destination = mods / file.file_name;
    if (auto sha1 = sha1_of(file)) job.digest = crypto::Digest{crypto::Algorithm::sha1, *sha1};
    job.size = file.file_length;
    // The job takes every text gathered so far and leaves `pending` empty. If entry 1 of 3 has no
    // address and entry 2 is fetched, the job of entry 2 sends "1/3", "2/3" and then its download
    // text.
    job.on_turn = say(window, std::exchange(pending, {}));
    jobs.push_back(std::move(job));
    // Recorded before the transfer has run; this holds because a failed transfer returns an error
    // and drops `out`.
    out.downloaded.push_back(DownloadedModFile{file.file_name, file.display_name, files[i].project_id});
  }
  // The refused entry is announced too: with 2 of 5 resolved, the text is for mod 3/5.
  if (resolved.stop) pending.push_back(resolving_text(resolved.files.size() + 1, n));

  // The jobs run before `stop` is looked at, since they all come earlier in the manifest: a
  // download that fails among them is the error reported.
  auto fetched = downloads::fetch_all(pool, std::move(jobs));
  if (!fetched) return std::unexpected(fetched.error().error.as<ModpackError>());
  say(window, std::move(pending))();
  if (resolved.stop) return std::unexpected(std::move(*resolved.stop));
  return out;
}

}  // namespace velmora::modpacks
