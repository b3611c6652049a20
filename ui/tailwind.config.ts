import type { Config } from 'tailwindcss';

// Colour tokens are CSS variables holding "r g b" channels (see src/index.css);
// the class "dark" on the root element swaps them.
const token = (name: string) => `rgb(var(--color-${name}) / <alpha-value>)`;

export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  darkMode: 'class',
  theme: {
    extend: {
      colors: {
        bg: token('bg'),
        surface: token('surface'),
        border: token('border'),
        'text-primary': token('text-primary'),
        'text-secondary': token('text-secondary'),
        'text-muted': token('text-muted'),
        'accent-primary': token('accent-primary'),
        'accent-secondary': token('accent-secondary'),
        'accent-teal': token('accent-teal'),
        success: token('success'),
        warning: token('warning'),
        danger: token('danger'),
        'on-accent': token('on-accent'),
      },
      borderColor: {
        DEFAULT: token('border'),
      },
      boxShadow: {
        sm: 'var(--shadow-sm)',
        md: 'var(--shadow-md)',
        lg: 'var(--shadow-lg)',
      },
      fontFamily: {
        sans: ['Inter', 'system-ui', 'sans-serif'],
        // The system's own fixed-width font. Every family named here that the
        // system lacks costs the view a font lookup the first time a screen
        // shows fixed-width text (about 2 ms each, 17 ms for the eight of the
        // usual list); not "monospace" alone, which makes the text smaller.
        mono: ['ui-monospace', 'monospace'],
      },
      zIndex: {
        60: '60',
      },
    },
  },
  plugins: [],
} satisfies Config;
