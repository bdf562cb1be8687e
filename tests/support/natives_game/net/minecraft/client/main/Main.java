package net.minecraft.client.main;

import java.io.FileInputStream;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Properties;
import velmora.nativesgame.LibraryLookup;

/**
 * A stand-in for the game that needs its native libraries: before anything
 * else it finds and loads each one as the game's own loader would
 * (LibraryLookup). They are listed in "natives-game.properties" in its
 * working folder, in the order the game loads them:
 *   libraries=PACKAGE:FILE,...   FILE the library's file name ("libglfw.so"),
 *                                PACKAGE the Java package it belongs to
 *                                ("org.lwjgl.glfw"), empty for LWJGL 2's and
 *                                JInput's libraries
 * Each library found is loaded with System.load and announced on standard
 * output as "natives-game loaded FILE from PATH". The first one not found
 * ends the game as LWJGL ends it: "[LWJGL] Failed to locate library: FILE"
 * on standard error, then an UnsatisfiedLinkError (exit code 1). With every
 * library loaded the last line is "natives-game end" and the exit code 0.
 */
public final class Main {
    private Main() {}

    public static void main(String[] args) throws Exception {
        Properties control = new Properties();
        Path file = Paths.get("natives-game.properties");
        if (Files.exists(file)) {
            try (InputStream in = new FileInputStream(file.toFile())) {
                control.load(in);
            }
        }
        for (String listed : control.getProperty("libraries", "").split(",")) {
            if (listed.isEmpty()) continue;
            int colon = listed.indexOf(':');
            String module = listed.substring(0, colon);
            String library = listed.substring(colon + 1);
            Path found = LibraryLookup.find(module, library);
            if (found == null) {
                System.err.println("[LWJGL] Failed to locate library: " + library);
                System.err.flush();
                throw new UnsatisfiedLinkError("Failed to locate library: " + library);
            }
            System.load(found.toAbsolutePath().toString());
            System.out.println("natives-game loaded " + library + " from " + found);
        }
        System.out.println("natives-game end");
        System.out.flush();
        System.exit(0);
    }
}
