package velmora.nativesgame;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.URL;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Where the game's loader finds a shared library, in the order LWJGL 3.3's
 * org.lwjgl.system.Library searches (its loadSystem for liblwjgl, its
 * loadNative for the bindings' libraries, all of them bundled with LWJGL);
 * LWJGL 2 and JInput look in the same folders by file name alone:
 *   a. as a class path resource, first at the bundled path
 *      "linux/<arch>/<package as folders>/FILE" (Platform's
 *      mapLibraryPathBundled; LWJGL 3's natives jars on the class path), then
 *      as "FILE"; the resource is copied out to a temporary folder and loaded
 *      from there, as its SharedLibraryLoader does;
 *   b. in the folders of -Dorg.lwjgl.librarypath: the bundled path below
 *      each folder, then FILE directly in each folder (its findFile);
 *   c. in the folders of -Djava.library.path, the same way: the bundled path
 *      below each, then FILE directly in each, where System.loadLibrary
 *      looks.
 * A library of LWJGL 2 or JInput has no bundled path: only FILE is looked for.
 */
public final class LibraryLookup {
    private LibraryLookup() {}

    /** The file to load for `file` of the Java package `module`, or null. */
    public static Path find(String module, String file) throws IOException {
        ClassLoader loader = LibraryLookup.class.getClassLoader();
        String bundled = module.isEmpty() ? null
                : "linux/" + architecture() + "/" + module.replace('.', '/') + "/" + file;
        URL resource = bundled == null ? null : loader.getResource(bundled);
        if (resource == null) resource = loader.getResource(file);
        if (resource != null) return copiedOut(resource, file);
        Path found = inFolders(System.getProperty("org.lwjgl.librarypath"), bundled, file);
        return found != null ? found : inFolders(System.getProperty("java.library.path"), bundled, file);
    }

    // LWJGL's names of the JVM's architectures.
    private static String architecture() {
        String arch = System.getProperty("os.arch");
        if (arch.equals("amd64") || arch.equals("x86_64")) return "x64";
        if (arch.equals("aarch64")) return "arm64";
        return arch;
    }

    // The bundled path in each of the folders, then the file name in each.
    private static Path inFolders(String folders, String bundled, String file) {
        Path found = bundled == null ? null : firstIn(folders, bundled);
        return found != null ? found : firstIn(folders, file);
    }

    private static Path firstIn(String folders, String relative) {
        if (folders == null) return null;
        for (String folder : folders.split(File.pathSeparator)) {
            Path candidate = Paths.get(folder, relative);
            if (Files.isReadable(candidate)) return candidate;
        }
        return null;
    }

    private static Path copiedOut(URL resource, String file) throws IOException {
        Path target = Files.createTempDirectory("natives-game").resolve(file);
        try (InputStream in = resource.openStream()) {
            Files.copy(in, target);
        }
        return target;
    }
}
