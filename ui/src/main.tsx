import { createRoot } from 'react-dom/client';
import './index.css';
import { App } from './frame/App';
import { ErrorBoundary, installWindowErrorHooks } from './frame/ErrorBoundary';
import { screens } from './pages';

installWindowErrorHooks();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <ErrorBoundary>
      <App screens={screens} />
    </ErrorBoundary>,
  );
}
