package velmora.fakejava;

import java.io.File;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLClassLoader;

/**
 * The system class loader of a stand-in Java 8: this machine's Java started
 * with "-Djava.system.class.loader=velmora.fakejava.UrlSystemClassLoader"
 * (this class on the boot class path). Like Java 8's own system class
 * loader, it is a URLClassLoader over the class path that defines the
 * classes found there, so that code casting it to one (the launch wrapper)
 * runs as it does on Java 8.
 */
public final class UrlSystemClassLoader extends URLClassLoader {
    static {
        ClassLoader.registerAsParallelCapable();
    }

    /** `builtIn` is the runtime's own application class loader. */
    public UrlSystemClassLoader(ClassLoader builtIn) throws MalformedURLException {
        super(classPath(), builtIn.getParent());
    }

    private static URL[] classPath() throws MalformedURLException {
        final String[] entries = System.getProperty("java.class.path", "").split(File.pathSeparator);
        final URL[] urls = new URL[entries.length];
        for (int i = 0; i < entries.length; i++) {
            urls[i] = new File(entries[i]).toURI().toURL();
        }
        return urls;
    }
}
