package net.minecraft.launchwrapper;

import java.lang.reflect.Method;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.List;

/**
 * A stand-in for the launch wrapper (net.minecraft:launchwrapper), which the
 * game before 1.6 and Forge for 1.6 to 1.12.2 start through. Its constructor
 * does what the real one's does first: it casts its own class loader, the
 * system one, to URLClassLoader and takes the class path from it. Java 8's
 * system class loader is one; every later Java's is not, and the cast throws
 * ClassCastException there before anything else runs. Then it says
 * "fake-wrapper started" and reads the arguments as the real wrapper's parser
 * does, printing "fake-wrapper word=W" for each plain word, in order: the
 * list the real one hands its tweakers, whose alpha and indev injectors take
 * the player's name and the session from its first two places. Last, as its
 * tweakers' launch target, it starts the game's main class from a loader of
 * those URLs with the arguments unchanged.
 */
public final class Launch {
    // The options the real wrapper knows, each with a required value.
    private static final String[] KNOWN = {"version", "gameDir", "assetsDir", "tweakClass"};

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
        for (String word : plainWords(args)) {
            System.out.println("fake-wrapper word=" + word);
        }
        System.out.flush();
        final Class<?> target = Class.forName("net.minecraft.client.main.Main", false, classLoader);
        final Method main = target.getMethod("main", String[].class);
        main.invoke(null, (Object) args);
    }

    /**
     * The words that are no known option nor a known option's value, as a
     * parser that allows unrecognized options leaves them: an option it does
     * not know ("--username") is a plain word like any other; a known one,
     * after "--" or "-" ("--gameDir", a unique abbreviation of one, or
     * "--gameDir=VALUE"), takes the next word as its value whatever it is, and
     * fails the parse when none follows; after "--" alone every word is plain.
     * Options are read wherever they stand, not only before the first plain
     * word.
     */
    static List<String> plainWords(String[] args) {
        final List<String> words = new ArrayList<>();
        for (int i = 0; i < args.length; i++) {
            final String arg = args[i];
            if (arg.equals("--")) {
                for (int k = i + 1; k < args.length; k++) words.add(args[k]);
                break;
            }
            final String name = arg.startsWith("--") ? arg.substring(2)
                    : arg.startsWith("-") ? arg.substring(1) : "";
            if (known(name) == null) {
                words.add(arg);
            } else if (!name.contains("=") && ++i == args.length) {
                throw new IllegalArgumentException("Option " + arg + " requires an argument");
            }
        }
        return words;
    }

    // The known option `name` names ("key" of "key=value"), or null.
    private static String known(String name) {
        final int equals = name.indexOf('=');
        final String key = equals < 0 ? name : name.substring(0, equals);
        String found = null;
        for (String option : KNOWN) {
            if (option.equals(key)) return option;
            if (!key.isEmpty() && option.startsWith(key)) {
                if (found != null) return null;
                found = option;
            }
        }
        return found;
    }
}
