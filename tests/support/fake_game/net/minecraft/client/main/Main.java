package net.minecraft.client.main;

import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.lang.management.ManagementFactory;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Properties;

/**
 * A stand-in for the game. It prints where it runs and every argument it was
 * given, one per line ("jvm=" for each JVM option, "arg=" for each game
 * argument), then does what "fake-game.properties" in its working
 * folder tells it:
 *   stdout=TEXT   printed on standard output
 *   stderr=TEXT   printed on standard error
 *   exit=N        the exit code (0 by default)
 *   fds=true      print "fd=N TARGET" for each open descriptor of the process
 *   keep=true     keep writing "tick N" lines until "fake-game.stop" appears
 *                 in the working folder (at most two minutes), then exit
 * The last line on standard output is always "fake-game end".
 */
public final class Main {
    private Main() {}

    public static void main(String[] args) throws Exception {
        System.out.println("fake-game cwd=" + Paths.get("").toAbsolutePath());
        System.out.println("fake-game classpath=" + System.getProperty("java.class.path"));
        for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            System.out.println("jvm=" + option);
        }
        for (String arg : args) {
            System.out.println("arg=" + arg);
        }
        System.out.flush();

        Properties control = new Properties();
        Path file = Paths.get("fake-game.properties");
        if (Files.exists(file)) {
            try (InputStream in = new FileInputStream(file.toFile())) {
                control.load(in);
            }
        }
        if (Boolean.parseBoolean(control.getProperty("fds", "false"))) printDescriptors();
        String out = control.getProperty("stdout");
        if (out != null) System.out.println(out);
        String err = control.getProperty("stderr");
        if (err != null) {
            System.err.println(err);
            System.err.flush();
        }
        if (Boolean.parseBoolean(control.getProperty("keep", "false"))) keepWriting();
        System.out.println("fake-game end");
        System.out.flush();
        System.exit(Integer.parseInt(control.getProperty("exit", "0")));
    }

    private static void printDescriptors() throws IOException {
        try (java.util.stream.Stream<Path> listing = Files.list(Paths.get("/proc/self/fd"))) {
            for (Path fd : (Iterable<Path>) listing::iterator) {
                String target;
                try {
                    target = Files.readSymbolicLink(fd).toString();
                } catch (IOException closed) {
                    continue;  // the listing's own descriptor, gone by now
                }
                System.out.println("fd=" + fd.getFileName() + " " + target);
            }
        }
        System.out.flush();
    }

    private static void keepWriting() throws InterruptedException {
        Path stop = Paths.get("fake-game.stop");
        long until = System.currentTimeMillis() + 120_000;
        for (int tick = 1; !Files.exists(stop) && System.currentTimeMillis() < until; tick++) {
            System.out.println("tick " + tick);
            System.out.flush();
            Thread.sleep(20);
        }
    }
}
