package net.minecraft.launchwrapper;

import java.lang.reflect.Method;
import java.net.URLClassLoader;

/**
 * A stand-in for the launch wrapper (net.minecraft:launchwrapper), which the
 * game before 1.6 and Forge for 1.6 to 1.12.2 start through. Its constructor
 * does what the real one's does first: it casts its own class loader, the
 * system one, to URLClassLoader and takes the class path from it. Java 8's
 * system class loader is one; every later Java's is not, and the cast throws
 * ClassCastException there before anything else runs. Then it says
 * "fake-wrapper started" and, as its tweakers' launch target, starts the
 * game's main class from a loader of those URLs with the arguments unchanged.
 */
public final class Launch {
    private final ClassLoader classLoader;

    private Launch() {
        final URLClassLoader ucl = (URLClassLoader) getClass().getClassLoader();
        classLoader = new URLClassLoader(ucl.getURLs(), ClassLoader.getPlatformClassLoader());
    }

    public static void main(String[] args) throws Exception {
        new Launch().launch(args);
    }

    private void launch(String[] args) throws Exception {
        System.out.println("fake-wrapper started");
        System.out.flush();
        final Class<?> target = Class.forName("net.minecraft.client.main.Main", false, classLoader);
        final Method main = target.getMethod("main", String[].class);
        main.invoke(null, (Object) args);
    }
}
