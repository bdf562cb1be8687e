// A loopback stand-in for the game's services (manifest, version documents,
// client jars, asset index and objects) and for the loader services, with the
// fake game as the client jar.
#pragma once

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/services/services.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::test {

// Takes the body and type by value and moves them into the reply, so a caller may pass a temporary
// such as document.dump() without a second copy. The default type suits the JSON documents; jars,
// images and XML name their own.
inline Reply answer(int status, std::string body, std::string type = "application/json") {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(type);
  return reply;
}

// Each publish or add method registers finished replies on `server`, and the state below only
// feeds the text of later ones. A method that changes the manifest or the 1.20.1 document
// therefore registers the same path again, counting on the later reply being the one served.
class Mirror {
 public:
  explicit Mirror(std::uint32_t java_major = 17)
      : java_major_(java_major), jar_(read_text(VELMORA_FAKE_GAME_JAR)) {
    const std::string& jar = jar_;
    // These ten bytes are the "size": 10 written by hand in the index below; change one and the
    // other must follow. The hash is computed, and it also forms the object's path.
    const std::string object = "fake asset";
    const std::string object_hash = crypto::sha1_hex(object);
    const std::string index =
        R"({"objects": {"icons/icon.png": {"hash": ")" + object_hash + R"(", "size": 10}}})";
    server.get("/mc/game/version_manifest_v2.json", answer(200, manifest()));
    // The hash must be of the very bytes served as client.jar on the next line, which is why both
    // use `jar`. No library has been added yet, so the document lists none.
    server.get("/v1/packages/1.20.1.json", answer(200, document("1.20.1", crypto::sha1_hex(jar))));
    server.get("/v1/objects/1.20.1/client.jar", answer(200, jar, "application/java-archive"));
    server.get("/v1/packages/indexes/5.json", answer(200, index));
    // Objects lie under the first two characters of their hash, then the whole hash, so "ab12..."
    // is served at /assets/ab/ab12...
    server.get("/assets/" + object_hash.substr(0, 2) + "/" + object_hash, answer(200, object, "image/png"));
  }

  services::Services services() const {
    // Starting from the defaults means a service not set below keeps its default address instead
    // of this mirror's.
    services::Services services = services::Services::defaults();
    services.game_meta = server.url();
    services.game_libraries = server.url() + "/libraries";
    services.game_assets = server.url() + "/assets";
    services.maven_central = server.url() + "/maven2/";
    services.fabric_meta = server.url() + "/fabric";
    services.quilt_meta = server.url() + "/quilt";
    services.forge_maven = server.url() + "/forge";
    services.neoforge_maven = server.url() + "/neoforge";
    return services;
  }

  // "services.json" that points the launcher at this mirror.
  std::string services_json() const {
    // The text is joined by hand without escaping, which holds as long as the addresses contain no
    // quote or backslash. A field newly set in services() reaches the launcher's file only if it
    // is also added here.
    const services::Services s = services();
    return R"({"game_meta": ")" + s.game_meta + R"(", "game_libraries": ")" + s.game_libraries +
           R"(", "game_assets": ")" + s.game_assets + R"(", "maven_central": ")" + s.maven_central +
           R"(", "fabric_meta": ")" + s.fabric_meta + R"(", "quilt_meta": ")" + s.quilt_meta +
           R"(", "forge_maven": ")" + s.forge_maven + R"(", "neoforge_maven": ")" + s.neoforge_maven +
           R"("})";
  }

  // A Fabric profile whose first library is the fake loader jar, then
  // `libraries` (coordinate, jar body) from the same Maven repository.
  void publish_fabric(const std::string& game_version, const std::string& loader_version,
                      const std::vector<std::pair<std::string, std::string>>& libraries = {}) {
    nlohmann::json listed = nlohmann::json::array();
    // This coordinate must lead to the jar path registered at the end of this method: with
    // "0.15.11" that is /fabric-maven/velmora/test/fake-loader/0.15.11/fake-loader-0.15.11.jar.
    listed.push_back(
        {{"name", "velmora.test:fake-loader:" + loader_version}, {"url", server.url() + "/fabric-maven"}});
    for (const auto& [coordinate, jar] : libraries) {
      listed.push_back({{"name", coordinate}, {"url", server.url() + "/fabric-maven"}});
      server.get("/fabric-maven/" + maven_file(coordinate), answer(200, jar, "application/java-archive"));
    }
    const nlohmann::json profile = {{"mainClass", "velmora.fakeloader.Knot"}, {"libraries", listed}};
    // The path begins with the "/fabric" that services() gives as fabric_meta; the two have to
    // change together.
    server.get("/fabric/v2/versions/loader/" + game_version + "/" + loader_version + "/profile/json",
               answer(200, profile.dump()));
    server.get("/fabric-maven/velmora/test/fake-loader/" + loader_version + "/fake-loader-" + loader_version +
                   ".jar",
               answer(200, read_text(VELMORA_FAKE_LOADER_JAR), "application/java-archive"));
  }

  // "group:artifact:version" -> "group/path/artifact/version/artifact-version.jar".
  static std::string maven_file(const std::string& coordinate) {
    // For "org.lwjgl:lwjgl:3.3.1" the colons are at 9 and 15, giving group "org.lwjgl", artifact
    // "lwjgl" (5 characters from 10) and version "3.3.1". The coordinate must have exactly three
    // parts, as a fourth would stay in the version, colon included.
    const std::size_t first = coordinate.find(':');
    const std::size_t second = coordinate.find(':', first + 1);
    std::string group = coordinate.substr(0, first);
    // Only the group's dots become folders; those of the artifact and version stay, as in
    // "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar".
    std::replace(group.begin(), group.end(), '.', '/');
    const std::string artifact = coordinate.substr(first + 1, second - first - 1);
    const std::string version = coordinate.substr(second + 1);
    return group + "/" + artifact + "/" + version + "/" + artifact + "-" + version + ".jar";
  }

  // A Forge or NeoForge installer without install steps whose version JSON
  // starts the fake loader, with a JVM and a game argument of its own.
  void publish_forge(const std::string& loader, const std::string& game_version,
                     const std::string& loader_version) {
    const std::string id = loader + "-" + loader_version;
    // The fake loader is listed twice under one coordinate, first with a repository address and
    // then without. Its jar is registered here only under /loader-maven, the first entry's
    // address. ${library_directory} is plain text at this point and goes out unreplaced.
    const std::string version_json = R"({"mainClass": "velmora.fakeloader.Knot", "libraries": [
        {"name": "velmora.test:fake-loader:)" +
                                     loader_version + R"(", "url": ")" + server.url() + R"(/loader-maven/"},
        {"name": "velmora.test:fake-loader:)" +
                                     loader_version + R"("}],
        "arguments": {"jvm": ["-Dloader.libraries=${library_directory}"],
                      "game": ["--fml.version", ")" +
                                     loader_version + R"("]}})";
    // The profile names its version file with a leading slash, "/version.json", while the zip
    // entry itself is "version.json".
    publish_forge_installer(
        loader, game_version, loader_version,
        build_zip({{"install_profile.json",
                    R"({"version": ")" + id + R"(", "json": "/version.json", "processors": []})"},
                   {"version.json", version_json}}));
    server.get("/loader-maven/velmora/test/fake-loader/" + loader_version + "/fake-loader-" + loader_version +
                   ".jar",
               answer(200, read_text(VELMORA_FAKE_LOADER_JAR), "application/java-archive"));
  }

  // Where the loader's Maven repository keeps the installer of one version.
  static std::string forge_installer_path(const std::string& loader, const std::string& game_version,
                                          const std::string& loader_version) {
    // NeoForge's path leaves the game version out, while Forge's has it in folder and file name,
    // as in "1.20.1-47.2.0". Any loader name other than "neoforge" gets the Forge path.
    return loader == "neoforge" ? "/neoforge/releases/net/neoforged/neoforge/" + loader_version +
                                      "/neoforge-" + loader_version + "-installer.jar"
                                : "/forge/net/minecraftforge/forge/" + game_version + "-" + loader_version +
                                      "/forge-" + game_version + "-" + loader_version + "-installer.jar";
  }

  void publish_forge_installer(const std::string& loader, const std::string& game_version,
                               const std::string& loader_version, const std::string& installer) {
    // Serves the given bytes as they are, so a test can supply an installer of its own; the
    // libraries that installer names must be registered separately.
    server.get(forge_installer_path(loader, game_version, loader_version),
               answer(200, installer, "application/java-archive"));
  }

  // A library of the game's own, listed in the 1.20.1 document and served by
  // the game's libraries service.
  void add_game_library(const std::string& group, const std::string& artifact, const std::string& version,
                        const std::string& jar) {
    // One relative path serves as the document's "path", the end of its "url" and the registered
    // route, which keeps the three in agreement.
    const std::string path = maven_file(group + ":" + artifact + ":" + version);
    const nlohmann::json artifact_file = {{"path", path},
                                          {"url", server.url() + "/libraries/" + path},
                                          {"sha1", crypto::sha1_hex(jar)},
                                          {"size", jar.size()}};
    const nlohmann::json library = {{"name", group + ":" + artifact + ":" + version},
                                    {"downloads", {{"artifact", artifact_file}}}};
    // Items pile up as "{...}, {...}", ready to stand between the brackets of the document's
    // "libraries"; the first gets no comma.
    game_libraries_ += (game_libraries_.empty() ? "" : ", ") + library.dump();
    server.get("/libraries/" + path, answer(200, jar, "application/java-archive"));
    // The earlier reply holds text built before this library was added, so the document is built
    // and registered again. This also takes the place of a 1.20.1 document from publish_shaped, so
    // call that one last if both are used.
    server.get("/v1/packages/1.20.1.json", answer(200, document("1.20.1", crypto::sha1_hex(jar_))));
  }

  // Serves the real document of `id` (tests/fixtures/game/versions) with
  // every address on this mirror: the fake game as its client jar, no
  // libraries, this mirror's one-object index, its Java set to this mirror's,
  // and its logging configuration (when it names one) as a small file; then
  // `edit` changes what else a test needs. With `shaped_like`, that version's
  // document is served as `id`'s.
  void publish_shaped(const std::string& id, const std::function<void(nlohmann::json&)>& edit = {},
                      const std::string& shaped_like = "") {
    // `shaped_like` only picks the fixture to read; the addresses and the manifest entry use `id`.
    const std::string source = shaped_like.empty() ? id : shaped_like;
    nlohmann::json document = nlohmann::json::parse(read_text(fixture("game/versions/" + source + ".json")));
    document["id"] = id;
    const std::string& jar = jar_;
    document["downloads"]["client"] = {{"url", server.url() + "/v1/objects/" + id + "/client.jar"},
                                       {"sha1", crypto::sha1_hex(jar)},
                                       {"size", jar.size()}};
    document["libraries"] = nlohmann::json::array();
    document["assetIndex"]["url"] = server.url() + "/v1/packages/indexes/5.json";
    document["javaVersion"] = {{"component", "jre-legacy"}, {"majorVersion", java_major_}};
    if (document.contains("logging")) {
      // A reference into the document, so the hash, size and address set below land in what is
      // served. The file's own id is kept and names its route.
      nlohmann::json& file = document["logging"]["client"]["file"];
      const std::string config = "<Configuration status=\"WARN\"/>";
      file["sha1"] = crypto::sha1_hex(config);
      file["size"] = config.size();
      file["url"] = server.url() + "/v1/objects/log/" + file["id"].get<std::string>();
      server.get("/v1/objects/log/" + file["id"].get<std::string>(), answer(200, config, "text/xml"));
    }
    // Runs after the replacements above and before the document is turned into text, so `edit` can
    // override any of them, for instance the client jar or the empty library list. An empty
    // function is skipped.
    if (edit) edit(document);
    server.get("/v1/packages/" + id + ".json", answer(200, document.dump()));
    server.get("/v1/objects/" + id + "/client.jar", answer(200, jar, "application/java-archive"));
    // Must come before manifest(), which reads this list. Publishing "1.20.1" lists it twice,
    // since manifest() starts with it anyway; both entries carry the same address and so lead to
    // the document just registered.
    extra_ids_.push_back(id);
    server.get("/mc/game/version_manifest_v2.json", answer(200, manifest()));
  }

  // Another version in the manifest, shaped like a document before 1.13: its
  // game options are the template `game_arguments` ("minecraftArguments").
  void publish_old_version(const std::string& id, const std::string& game_arguments) {
    extra_ids_.push_back(id);
    // The extra field ends in ", " because document() puts it directly before "mainClass".
    // `game_arguments` goes in unescaped, so it must not contain quotes or backslashes.
    server.get("/v1/packages/" + id + ".json",
               answer(200, document(id, crypto::sha1_hex(jar_),
                                    R"("minecraftArguments": ")" + game_arguments + R"(", )")));
    server.get("/v1/objects/" + id + "/client.jar", answer(200, jar_, "application/java-archive"));
    server.get("/mc/game/version_manifest_v2.json", answer(200, manifest()));
  }

  // Public so that tests can register further routes and read or clear the recorded requests.
  FakeServer server;

 private:
  std::string manifest_entry(const std::string& id) const {
    // Apart from the id and address everything is fixed, the hash "0" included, so an entry stays
    // the same when its document is registered again with other content.
    return R"({"id": ")" + id + R"(", "type": "release", "url": ")" + server.url() + "/v1/packages/" + id +
           R"(.json", "time": "2023-06-12T13:25:51+00:00", "releaseTime": "2023-06-12T13:25:51+00:00", "sha1": "0",
           "complianceLevel": 1})";
  }

  std::string manifest() const {
    // 1.20.1 comes first and stays the latest release and snapshot, whatever else is published.
    std::string versions = manifest_entry("1.20.1");
    for (const std::string& id : extra_ids_) versions += ", " + manifest_entry(id);
    return R"({"latest": {"release": "1.20.1", "snapshot": "1.20.1"}, "versions": [)" + versions + "]}";
  }

  std::string document(const std::string& id, const std::string& jar_sha1,
                       const std::string& extra_fields = "") const {
    // `extra_fields` is pasted in as it stands: either empty or whole fields ending in a comma.
    // Libraries from add_game_library appear only for "1.20.1"; any other id gets an empty list.
    return R"({"id": ")" + id + R"(", )" + extra_fields +
           R"("mainClass": "net.minecraft.client.main.Main", "type": "release",
        "assetIndex": {"id": "5", "url": ")" +
           server.url() + R"(/v1/packages/indexes/5.json", "sha1": "0", "size": 1, "totalSize": 1},
        "downloads": {"client": {"url": ")" +
           server.url() + "/v1/objects/" + id + R"(/client.jar", "sha1": ")" + jar_sha1 +
           R"("}},
        "libraries": [)" +
           (id == "1.20.1" ? game_libraries_ : "") +
           R"(], "javaVersion": {"component": "java-runtime-gamma", "majorVersion": )" +
           std::to_string(java_major_) + "}}";
  }

  // Written as "majorVersion" into the documents of both document() and publish_shaped().
  std::uint32_t java_major_;
  // Read once, so the hashes in the documents and the client jars served come from the same bytes.
  std::string jar_;
  std::vector<std::string> extra_ids_;
  std::string game_libraries_;  // the 1.20.1 document's, as JSON list items
};

}  // namespace velmora::test
