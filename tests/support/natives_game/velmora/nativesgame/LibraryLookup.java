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
 * loadNative for the bindings' libraries); LWJGL 2 and JInput look in the
 * same folders by file name:
 *   a. as a class path resource, "linux/<arch>/<package as folders>/FILE"
 *      (LWJGL 3's natives jars on the class path), then "FILE"; the
 *      resource is copied out to a temporary folder and loaded from there,
 *      as its SharedLibraryLoader does;
 *   b. as FILE directly in a folder of -Dorg.lwjgl.librarypath;
 *   c. as FILE directly in a folder of -Djava.library.path, where
 *      System.loadLibrary looks.
 * No step looks below those folders.
 */
public final class LibraryLookup {
    private LibraryLookup() {}

    /** The file to load for `file` of the Java package `module`, or null. */
    public static Path find(String module, String file) throws IOException {
        ClassLoader loader = LibraryLookup.class.getClassLoader();
        URL resource = null;
        if (!module.isEmpty()) {
            resource = loader.getResource("linux/" + architecture() + "/" + module.replace('.', '/') + "/" + file);
        }
        if (resource == null) resource = loader.getResource(file);
        if (resource != null) return copiedOut(resource, file);
        Path found = directlyIn(System.getProperty("org.lwjgl.librarypath"), file);
        return found != null ? found : directlyIn(System.getProperty("java.library.path"), file);
    }

    // LWJGL's names of the JVM's architectures.
    private static String architecture() {
        String arch = System.getProperty("os.arch");
        if (arch.equals("amd64") || arch.equals("x86_64")) return "x64";
        if (arch.equals("aarch64")) return "arm64";
        return arch;
    }

    private static Path directlyIn(String folders, String file) {
        if (folders == null) return null;
        for (String folder : folders.split(File.pathSeparator)) {
            Path candidate = Paths.get(folder, file);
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
