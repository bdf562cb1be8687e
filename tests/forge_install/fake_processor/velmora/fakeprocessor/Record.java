package velmora.fakeprocessor;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

// A stand-in install step driven by its own arguments:
//   --record FILE        write the class path, then every argument, one a line
//   --output FILE TEXT   write TEXT to FILE
//   --stdout TEXT / --stderr TEXT   print TEXT on that stream
//   --stderr-bulk N      print N bytes on standard error
//   --exit N             end with exit code N
// Any other argument is only recorded.
public final class Record {
  public static void main(String[] args) throws Exception {
    int exit = 0;
    for (int at = 0; at < args.length; ++at) {
      switch (args[at]) {
        case "--record" -> {
          StringBuilder lines = new StringBuilder(System.getProperty("java.class.path")).append('\n');
          for (String arg : args) lines.append(arg).append('\n');
          Files.writeString(Path.of(args[++at]), lines.toString(), StandardCharsets.UTF_8);
        }
        case "--output" -> {
          Path file = Path.of(args[++at]);
          Files.writeString(file, args[++at], StandardCharsets.UTF_8);
        }
        case "--stdout" -> System.out.print(args[++at]);
        case "--stderr" -> System.err.print(args[++at]);
        case "--stderr-bulk" -> {
          byte[] bulk = new byte[Integer.parseInt(args[++at])];
          java.util.Arrays.fill(bulk, (byte) 'e');
          System.err.write(bulk);
        }
        case "--exit" -> exit = Integer.parseInt(args[++at]);
        default -> {}
      }
    }
    System.out.flush();
    System.err.flush();
    System.exit(exit);
  }
}
